/*
 * Starts the image library with usable module and configuration folders and tests it by decoding
 * built-in samples. startImageLibrary runs first and sets variables only for a bundled copy.
 * validateImageLibraryEnvironment then tests the library and, on failure, rewrites the variables
 * from the bundled or installed folders and tests once more. The process environment is what links
 * these steps.
 */
#include "app/image_library.h"

#include <cstdlib>
#include <vector>

#include <wand/MagickWand.h>

#include "common/text.h"
#include "image/magick_environment.h"
#include "image/wand.h"
#include "platform/file_helpers.h"

namespace {
#include "app/sample_images.inc"

struct Sample {
  const unsigned char* bytes;
  size_t size;
};

// sizeof needs the arrays themselves, which is why the .inc file is included here; through a
// pointer it would give the pointer's size.
const Sample Png{SamplePng, sizeof SamplePng};
const Sample Jpeg{SampleJpeg, sizeof SampleJpeg};
const Sample Gif{SampleGif, sizeof SampleGif};
const Sample Bmp{SampleBmp, sizeof SampleBmp};

// The size test keeps the root folder: "/a//" becomes "/a", but "/" stays "/".
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The library allocates the returned string and the caller must release it, so the text is copied
// first. Null selects the fallback, which is returned as given, with any trailing slash.
std::string configureOption(const char* name, const std::string& fallback) {
  char* value = GetConfigureOption(name);
  if (!value) return fallback;
  std::string text = value;
  RelinquishMagickMemory(value);
  return withoutTrailingSlash(text);
}

// An empty value removes the variable, so the library finds it unset instead of set to an empty
// path.
void putVariable(const char* name, const std::string& value) {
  if (value.empty())
    ::unsetenv(name);
  else
    ::setenv(name, value.c_str(), 1);
}

// An unset variable and an empty one both give "", and the callers here treat them alike.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Writing one icon to memory loads the encoders the way a first export would;
// whether it succeeds does not matter.
void encodeIcon() {
  WandPtr wand = newWand();
  PixelWand* white = NewPixelWand();
  PixelSetColor(white, "#FFFFFF");
  if (MagickNewImage(wand.get(), 16, 16, white) == MagickTrue &&
      MagickSetImageFormat(wand.get(), "ICO") == MagickTrue) {
    size_t length = 0;
    unsigned char* blob = MagickGetImageBlob(wand.get(), &length);
    // The blob comes from the library's allocator and has to go back through it, not through
    // free().
    if (blob) MagickRelinquishMemory(blob);
  }
  DestroyPixelWand(white);
}

// Decodes one sample; on failure `exception` takes the library's text.
bool decodes(const Sample& sample, std::string& exception) {
  WandPtr wand = newWand();
  if (MagickReadImageBlob(wand.get(), sample.bytes, sample.size) == MagickTrue) return true;
  exception = takeWandException(wand.get());
  return false;
}

bool decodesAll(const std::vector<Sample>& samples, std::string& exception) {
  bool ok = true;
  // decodes() stands left of && so that it runs for each sample even after a failure. `exception`
  // therefore ends with the text of the last sample that failed.
  for (const Sample& sample : samples) ok = decodes(sample, exception) && ok;
  return ok;
}
}  // namespace

bool bundledImageLibrary(const std::string& executableFolder, ImageLibraryFolders& folders) {
  std::string coders = joinPath(executableFolder, "modules/coders");
  // Returns before `folders` is touched, so a false result leaves the caller's values as they
  // were.
  if (!isDirectory(coders)) return false;
  folders.bundled = true;
  folders.coderFolder = coders;
  folders.configureFolder = executableFolder;
  folders.home = executableFolder;
  return true;
}

ImageLibraryFolders installedImageLibrary() {
  ImageLibraryFolders folders;
  folders.coderFolder = configureOption(
      "CODER_PATH", std::string(MAGICKCORE_LIBRARY_PATH) + "modules-Q16/" MAGICKCORE_CODER_DIRNAME);
  folders.configureFolder = configureOption("CONFIGURE_PATH", MAGICKCORE_CONFIGURE_PATH);
  folders.home = configureOption("PREFIX", "/usr");
  return folders;
}

ImageLibraryFolders imageLibraryFolders(const std::string& executableFolder) {
  ImageLibraryFolders folders;
  if (bundledImageLibrary(executableFolder, folders)) return folders;
  return installedImageLibrary();
}

// Earlier entries win, and slashes are stripped before comparing. With "/p", "/l/" and an existing
// "/l:/x::/p" the items are /p, /l/, /l, /x, an empty one and /p, and the result is "/p:/l:/x".
std::string configurePathWith(const std::string& programConfigFolder, const std::string& folder,
                              const std::string& existing) {
  std::vector<std::string> items{programConfigFolder, folder};
  size_t start = 0;
  while (start < existing.size()) {
    size_t end = existing.find(':', start);
    if (end == std::string::npos) end = existing.size();
    items.push_back(existing.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> kept;
  std::string path;
  for (const std::string& item : items) {
    std::string clean = withoutTrailingSlash(item);
    if (clean.empty()) continue;
    bool seen = false;
    for (const std::string& k : kept) seen = seen || k == clean;
    if (seen) continue;
    kept.push_back(clean);
    path += (path.empty() ? "" : ":") + clean;
  }
  return path;
}

void putImageLibraryVariables(const ImageLibraryFolders& folders) {
  putVariable("MAGICK_CODER_MODULE_PATH", folders.coderFolder);
  putVariable("MAGICK_HOME", folders.home);
  // The present value is fed back in, so without the removal of repeats each call would lengthen
  // the list.
  putVariable("MAGICK_CONFIGURE_PATH",
              configurePathWith(magickConfigFolder(), folders.configureFolder,
                                environment("MAGICK_CONFIGURE_PATH")));
}

bool validateImageMagick(Repair repair, const std::string& programFolder,
                         const ErrorReporter& report) {
  encodeIcon();
  std::string exception;
  // The first test demands all four formats; with a repair allowed, PNG and JPEG alone are enough
  // further down.
  if (decodesAll({Png, Jpeg, Gif, Bmp}, exception)) return true;
  // No report yet: the caller still has the repair to try.
  if (repair == Repair::NotAllowed) return false;
  // The copy of the modules to a drive root has no counterpart here: the
  // repair has already pointed the library at its folders.
  if (decodesAll({Png, Jpeg}, exception)) return true;
  // `exception` now stems from the PNG and JPEG run, with JPEG's text if both failed. An empty
  // `report` is allowed and skips the message.
  if (report) report("validateImageMagick", format("%s\r\nfolder: %s", exception.c_str(),
                                                   programFolder.c_str()));
  return false;
}

void startImageLibrary(const std::string& executableFolder) {
  ImageLibraryFolders bundled;
  // A bundled copy is put on the path before the library reads its
  // configuration; the installed library needs no variables, and a module
  // path the user set is tried as it is.
  if (environment("MAGICK_CODER_MODULE_PATH").empty() &&
      bundledImageLibrary(executableFolder, bundled))
    putImageLibraryVariables(bundled);
  startMagick();
}

bool validateImageLibraryEnvironment(const std::string& executableFolder,
                                     const std::string& programFolder,
                                     const ErrorReporter& report) {
  if (validateImageMagick(Repair::NotAllowed, programFolder, report)) return true;
  putImageLibraryVariables(imageLibraryFolders(executableFolder));
  return validateImageMagick(Repair::Allowed, programFolder, report);
}

size_t samplePngSize() { return Png.size; }
size_t sampleJpegSize() { return Jpeg.size; }
size_t sampleGifSize() { return Gif.size; }
size_t sampleBmpSize() { return Bmp.size; }
