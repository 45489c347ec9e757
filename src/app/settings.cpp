#include "app/settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <arpa/inet.h>
#include <sys/stat.h>

#include "common/text.h"
#include "platform/app_paths.h"
#include "platform/file_helpers.h"
#include "platform/path_rules.h"
#include "platform/registry.h"
#include "render/gif_size_target.h"
#include "render/output_settings.h"

namespace names = settings_names;

namespace {
constexpr RegistryRoot Root = RegistryRoot::CurrentUser;
// Room for any folder; the GBK limit below is what decides.
constexpr size_t FolderReadCapacity = 4096;
constexpr size_t DelayReadCapacity = 9;
constexpr size_t VendorUrlCapacity = 1024;
constexpr float MaxStoredFrameDelay = 60.0f;

std::optional<std::string> readString(const char* name, size_t capacity) {
  std::string buffer(capacity, '\0');
  if (!readRegistryString(Root, SettingsKey, name, buffer.data(), capacity)) return std::nullopt;
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

bool writeString(const char* name, const std::string& text) {
  return writeRegistryString(Root, SettingsKey, name, text.c_str(), text.size() + 1);
}

// Reads a DWORD into `field`; when absent, writes the field's value back.
void loadDword(const char* name, int& field) {
  uint32_t stored = static_cast<uint32_t>(field);
  if (readRegistryDword(Root, SettingsKey, name, &stored))
    field = static_cast<int>(stored);
  else
    writeRegistryDword(Root, SettingsKey, name, static_cast<uint32_t>(field));
}

// A remembered folder is used only while it names an existing folder whose
// path fits the system's path limit.
std::optional<std::string> readFolder(const char* name) {
  std::optional<std::string> folder = readString(name, FolderReadCapacity);
  if (!folder || folder->empty() || pathLimitLength(*folder) > PathLimit || !isDirectory(*folder))
    return std::nullopt;
  return folder;
}

std::string loadFolder(const char* name, const std::string& fallback) {
  return readFolder(name).value_or(fallback);
}

// The save folders default to "我的动态图" in the program folder, made when
// it is missing.
std::string loadSaveFolder(const char* name, const std::string& programFolder) {
  std::string folder = readFolder(name).value_or(joinPath(programFolder, "我的动态图"));
  if (!isDirectory(folder)) ::mkdir(folder.c_str(), 0755);
  return folder;
}

// The delay's buffer holds 8 bytes of GBK text and its zero; a longer text
// counts as absent. Read with room to spare, then measured in GBK bytes.
std::optional<std::string> readDelayText() {
  std::optional<std::string> text = readString(names::DefaultFrameDelay, FolderReadCapacity);
  if (text && gbkByteLength(*text).value_or(text->size()) + 1 > DelayReadCapacity)
    return std::nullopt;
  return text;
}

void loadFrameDelay(Settings& settings) {
  std::optional<std::string> text = readDelayText();
  float delay = 0;
  // A delay outside what the delay dialog allows (0 to 60 s), NaN or infinite
  // would reach the GIF's and the video's timing: it counts as a bad value.
  if (text && std::sscanf(text->c_str(), "%f", &delay) == 1 && std::isfinite(delay) &&
      delay >= 0 && delay <= MaxStoredFrameDelay) {
    settings.defaultFrameDelay = delay;
    settings.defaultFrameDelayText = *text;
    return;
  }
  settings.defaultFrameDelay = 0.2f;
  settings.defaultFrameDelayText = "0.2";
  writeString(names::DefaultFrameDelay, "0.2");
}

float loadMargin(const char* name, float defaultMargin) {
  uint32_t stored = 0;
  if (!readRegistryDword(Root, SettingsKey, name, &stored)) return defaultMargin;
  return marginFromStored(static_cast<int32_t>(stored), defaultMargin);
}

// The environment variable when it is set (even empty), else the stored text.
std::string loadVendorText(const char* variable, const char* name) {
  const char* override = std::getenv(variable);
  return override ? std::string(override) : readString(name, VendorUrlCapacity).value_or("");
}

std::string loadVendorUrl() {
  std::string url = loadVendorText("PELORIN_GIF_VENDOR_URL", names::VendorUrl);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string loadVendorDomainSuffix() {
  std::string suffix =
      trim(loadVendorText("PELORIN_GIF_VENDOR_DOMAIN_SUFFIX", names::VendorDomainSuffix));
  return isVendorDomainSuffix(suffix) ? suffix : std::string();
}

std::string loadVendorFallbackAddress() {
  std::string address = trim(loadVendorText("PELORIN_GIF_VENDOR_IPV4", names::VendorIpv4Address));
  return isDottedIpv4(address) ? address : std::string();
}

RecordingOptions readRecordingOptions(bool writeBackAbsent) {
  RecordingOptions options;
  auto load = [writeBackAbsent](const char* name, int& field) {
    if (writeBackAbsent) {
      loadDword(name, field);
      return;
    }
    uint32_t stored = 0;
    if (readRegistryDword(Root, SettingsKey, name, &stored)) field = static_cast<int>(stored);
  };
  load(names::RecordFileFormat, options.recordFileFormat);
  load(names::RecordJpegQuality, options.recordJpegQuality);
  load(names::RecordMousePointer, options.recordMousePointer);
  load(names::RecordHideCaption, options.recordHideCaptionWhenMaximized);
  return options;
}
}  // namespace

bool isVendorDomainSuffix(const std::string& text) {
  return text.size() >= 2 && text[0] == '.' && text[1] != '.' &&
         text.find_first_of(" \t\r\n/:") == std::string::npos;
}

bool isDottedIpv4(const std::string& text) {
  in_addr parsed{};
  return inet_pton(AF_INET, text.c_str(), &parsed) == 1;
}

float marginFromStored(int stored, float defaultMargin) {
  double fraction = stored / 10000.0 + 0.000001;
  // A stored 0 is no margin at all and takes the default too, although its
  // fraction (0.000001) is just above zero.
  if (stored <= 0 || fraction >= 0.5) return defaultMargin;
  return static_cast<float>(fraction);
}

int marginToStored(float fraction) { return static_cast<int>(fraction * 10000); }

void applyBackgroundFill(OutputSettings& output, int mode) { applyBackgroundMode(output, mode); }

// Read only: the size target is written when the user first sets it, so a
// first start still writes just the eight values it always wrote. A stored
// text that is no size keeps the default.
static void loadGifMaxSize(Settings& settings) {
  uint32_t on = 0;
  if (readRegistryDword(Root, SettingsKey, names::GifMaxSizeOn, &on)) settings.gifMaxSizeOn = on ? 1 : 0;
  const std::optional<std::string> text = readString(names::GifMaxSizeText, 32);
  if (text && parseSizeLimit(*text) > 0) settings.gifMaxSizeText = *text;
}

void loadSettings(Settings& settings, OutputSettings& output) {
  const AppPaths& paths = appPaths();
  const std::string& desktop = paths.desktopFolder;
  settings.imageFolder = loadFolder(names::ImageFolder, desktop);
  settings.gifSaveFolder = loadSaveFolder(names::GifSaveFolder, paths.programFolder);
  settings.mp4SaveFolder = loadSaveFolder(names::Mp4SaveFolder, paths.programFolder);
  settings.logoFolder = loadFolder(names::LogoFolder, desktop);
  settings.importFolder = loadFolder(names::ImportFolder, desktop);

  int backgroundMode = 1;
  loadDword(names::BackgroundFill, backgroundMode);
  applyBackgroundFill(output, backgroundMode);

  loadFrameDelay(settings);
  loadDword(names::DefaultFileName, settings.defaultFileNameMode);

  output.textMarginCenterBottom = loadMargin(names::MarginCenterBottom, DefaultMarginCenterBottom);
  output.textMarginLeft = loadMargin(names::MarginLeft, DefaultMargin);
  output.textMarginRight = loadMargin(names::MarginRight, DefaultMargin);
  output.textMarginTop = loadMargin(names::MarginTop, DefaultMargin);
  output.textMarginBottom = loadMargin(names::MarginBottom, DefaultMargin);

  loadDword(names::H264Profile, settings.h264Profile);
  loadDword(names::CloseButtonStatus, settings.closeButtonAction);
  loadDword(names::Mp4SaveQuality, settings.mp4SaveQuality);
  loadDword(names::GifCompletedAlert, settings.gifCompletedAlert);
  loadDword(names::Mp4CompletedAlert, settings.mp4CompletedAlert);
  loadGifMaxSize(settings);

  loadVendorSettings(settings);
}

void loadVendorSettings(Settings& settings) {
  settings.vendorUrl = loadVendorUrl();
  settings.vendorDomainSuffix = loadVendorDomainSuffix();
  settings.vendorFallbackAddress = loadVendorFallbackAddress();
}

Settings loadSettingsQuietly(OutputSettings& output) {
  Settings settings;
  loadSettings(settings, output);
  return settings;
}

void saveExitSettings(const Settings& settings) {
  writeString(names::ImageFolder, settings.imageFolder);
  writeString(names::GifSaveFolder, settings.gifSaveFolder);
  writeString(names::Mp4SaveFolder, settings.mp4SaveFolder);
  writeString(names::LogoFolder, settings.logoFolder);
  writeString(names::ImportFolder, settings.importFolder);
  writeRegistryDword(Root, SettingsKey, names::Mp4SaveQuality,
                     static_cast<uint32_t>(settings.mp4SaveQuality));
}

void saveGifMaxSize(const Settings& settings) {
  writeRegistryDword(Root, SettingsKey, names::GifMaxSizeOn, settings.gifMaxSizeOn ? 1 : 0);
  writeString(names::GifMaxSizeText, settings.gifMaxSizeText);
}

long long gifMaxSizeBytes(const Settings& settings) {
  if (!settings.gifMaxSizeOn) return -1;
  // Megabytes as typed in the field; a unit of its own is read too.
  return parseSizeLimit(settings.gifMaxSizeText);
}

RecordingOptions loadRecordingOptions() { return readRecordingOptions(true); }

RecordingOptions peekRecordingOptions() { return readRecordingOptions(false); }
