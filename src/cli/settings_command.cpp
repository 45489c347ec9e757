// pelorin-gif-cli settings: shows the settings store as start-up loads it,
// or writes one value with the type the store gives it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "app/settings.h"
#include "app/startup.h"
#include "cli/command.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "render/output_settings.h"

namespace names = settings_names;

namespace {
enum class ValueType { String, Dword };

struct SettingName {
  const char* name;
  ValueType type;
};

// Every value of the store, in the store's own order.
const std::vector<SettingName>& settingNames() {
  static const std::vector<SettingName> list{
      {names::ImageFolder, ValueType::String},      {names::GifSaveFolder, ValueType::String},
      {names::Mp4SaveFolder, ValueType::String},    {names::LogoFolder, ValueType::String},
      {names::ImportFolder, ValueType::String},     {names::BackgroundFill, ValueType::Dword},
      {names::DefaultFrameDelay, ValueType::String}, {names::DefaultFileName, ValueType::Dword},
      {names::MarginCenterBottom, ValueType::Dword}, {names::MarginLeft, ValueType::Dword},
      {names::MarginRight, ValueType::Dword},       {names::MarginTop, ValueType::Dword},
      {names::MarginBottom, ValueType::Dword},      {names::H264Profile, ValueType::Dword},
      {names::CloseButtonStatus, ValueType::Dword}, {names::Mp4SaveQuality, ValueType::Dword},
      {names::GifCompletedAlert, ValueType::Dword}, {names::Mp4CompletedAlert, ValueType::Dword},
      {names::RecordFileFormat, ValueType::Dword},  {names::RecordJpegQuality, ValueType::Dword},
      {names::RecordMousePointer, ValueType::Dword}, {names::RecordHideCaption, ValueType::Dword},
      {names::VendorUrl, ValueType::String},
  };
  return list;
}

// A DWORD as decimal (negative numbers wrap as the registry stores them) or
// 0x-prefixed hexadecimal; nothing else.
bool parseDword(const std::string& text, uint32_t& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) {
    unsigned long long parsed = std::strtoull(text.c_str() + 2, &end, 16);
    if (errno || *end || end == text.c_str() + 2 || parsed > 0xFFFFFFFFull) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
  }
  long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno || *end || parsed < -2147483648LL || parsed > 0xFFFFFFFFLL) return false;
  value = static_cast<uint32_t>(parsed);
  return true;
}

void print(const char* name, const std::string& value) {
  std::printf("%s=%s\n", name, value.c_str());
}

void print(const char* name, int value) { std::printf("%s=%d\n", name, value); }

int showSettings() {
  OutputSettings output;
  Settings settings = loadSettingsQuietly(output);
  RecordingOptions recording = peekRecordingOptions();
  print(names::ImageFolder, settings.imageFolder);
  print(names::GifSaveFolder, settings.gifSaveFolder);
  print(names::Mp4SaveFolder, settings.mp4SaveFolder);
  print(names::LogoFolder, settings.logoFolder);
  print(names::ImportFolder, settings.importFolder);
  print(names::BackgroundFill, output.backgroundMode);
  print(names::DefaultFrameDelay, settings.defaultFrameDelayText);
  print(names::DefaultFileName, settings.defaultFileNameMode);
  print(names::MarginCenterBottom, marginToStored(output.textMarginCenterBottom));
  print(names::MarginLeft, marginToStored(output.textMarginLeft));
  print(names::MarginRight, marginToStored(output.textMarginRight));
  print(names::MarginTop, marginToStored(output.textMarginTop));
  print(names::MarginBottom, marginToStored(output.textMarginBottom));
  print(names::H264Profile, settings.h264Profile);
  print(names::CloseButtonStatus, settings.closeButtonAction);
  print(names::Mp4SaveQuality, settings.mp4SaveQuality);
  print(names::GifCompletedAlert, settings.gifCompletedAlert);
  print(names::Mp4CompletedAlert, settings.mp4CompletedAlert);
  print(names::RecordFileFormat, recording.fileFormat);
  print(names::RecordJpegQuality, recording.jpegQuality);
  print(names::RecordMousePointer, recording.mousePointer);
  print(names::RecordHideCaption, recording.hideCaptionWhenMaximized);
  print(names::VendorUrl, settings.vendorUrl);
  const AppPaths& paths = appPaths();
  print("program_folder", paths.programFolder);
  print("work_folder", chooseWorkFolder(paths, temporaryFolder()));
  print("desktop_folder", paths.desktopFolder);
  return 0;
}

int setValue(const std::string& assignment) {
  size_t equals = assignment.find('=');
  if (equals == std::string::npos || equals == 0) {
    std::fprintf(stderr, "pelorin-gif-cli settings: expected NAME=VALUE, got \"%s\"\n",
                 assignment.c_str());
    return 2;
  }
  std::string name = assignment.substr(0, equals);
  std::string text = assignment.substr(equals + 1);
  for (const SettingName& setting : settingNames()) {
    if (name != setting.name) continue;
    bool written;
    if (setting.type == ValueType::Dword) {
      uint32_t value = 0;
      if (!parseDword(text, value)) {
        std::fprintf(stderr,
                     "pelorin-gif-cli settings: %s holds a number (REG_DWORD), not \"%s\"\n",
                     name.c_str(), text.c_str());
        return 2;
      }
      written = writeRegistryDword(RegistryRoot::CurrentUser, SettingsKey, name, value);
    } else {
      written = writeRegistryString(RegistryRoot::CurrentUser, SettingsKey, name, text.c_str(),
                                    text.size() + 1);
    }
    if (!written) {
      std::fprintf(stderr, "pelorin-gif-cli settings: cannot write %s to %s\n", name.c_str(),
                   registryFilePath().c_str());
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "pelorin-gif-cli settings: unknown setting \"%s\"\n", name.c_str());
  return 2;
}

int run(const std::vector<std::string>& args) {
  if (args.empty()) return showSettings();
  if (args.size() == 2 && args[0] == "--set") return setValue(args[1]);
  if (args.size() == 1 && args[0].rfind("--set=", 0) == 0) return setValue(args[0].substr(6));
  std::fprintf(stderr, "usage: pelorin-gif-cli settings [--set NAME=VALUE]\n");
  return 2;
}

const CliCommandRegistration registration{{
    "settings",
    "  settings                      print every setting as name=value, then the folders\n"
    "  settings --set NAME=VALUE     write one setting (folders, delay and vendor_url are text,\n"
    "                                the others numbers)",
    run,
}};
}  // namespace
