#include "project/frame_files.h"

#include <atomic>
#include <cstdio>
#include <ctime>

#include "app/app_paths.h"
#include "common/text.h"
#include "render/magick_environment.h"
#include "ui/file_helpers.h"

namespace {
// Shared with the video import worker, hence atomic.
std::atomic<int> frameFileCounter{1001};
}  // namespace

std::string frameFileTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%H-%M-%S", &local);
  return buffer;
}

std::string newFrameFilePathIn(const std::string& folder, const std::string& timeText,
                               const std::string& extension) {
  std::string path;
  do {
    int counter = frameFileCounter.fetch_add(1);
    path = joinPath(folder, format("%s-%d.%s", timeText.c_str(), counter, extension.c_str()));
  } while (fileExists(path));
  return path;
}

std::string newFrameFilePath(const std::string& extension) {
  const std::string& folder = appPaths().workFolder;
  std::string path;
  do {
    int counter = frameFileCounter.fetch_add(1);
    path = joinPath(folder, format("%s-%d.%s", frameFileTimeText().c_str(), counter,
                                   extension.c_str()));
  } while (fileExists(path));
  return path;
}

int writeFrameFile(MagickWand* wand, const std::string& path, const char* format) {
  // Handed a name, the image library would take a "%d" in the WorkFolder's
  // path as a scene number and write elsewhere.
  startMagick();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  // The image keeps the name it was read from ("x.gif"), whose ending
  // would otherwise choose the encoder.
  std::string encoder = std::string(format) + ":";
  bool written = MagickSetImageFormat(wand, format) == MagickTrue &&
                 MagickSetImageFilename(wand, encoder.c_str()) == MagickTrue &&
                 MagickWriteImageFile(wand, file) == MagickTrue;
  if (std::fclose(file) != 0) written = false;
  if (written) return 1;
  std::remove(path.c_str());
  return 0;
}
