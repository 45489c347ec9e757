#include "project/frame_files.h"

#include <atomic>
#include <cstdio>
#include <ctime>

#include "common/text.h"
#include "platform/app_paths.h"
#include "platform/file_helpers.h"

namespace {
// Shared with the video import worker, hence atomic.
std::atomic<int> frameFileCounter{1001};

// Taken names passed over before giving up: far more than any folder holds
// by chance, few enough that a flooded folder ends the walk at once.
constexpr int FrameNameAttempts = 10000;

std::string frameFileName(const std::string& folder, const std::string& timeText,
                          const std::string& extension) {
  const int counter = frameFileCounter.fetch_add(1);
  return joinPath(folder, format("%s-%d.%s", timeText.c_str(), counter, extension.c_str()));
}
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
    path = frameFileName(folder, timeText, extension);
  } while (fileExists(path));
  return path;
}

NewFile createFrameFileIn(const std::string& folder, const std::string& timeText,
                          const std::string& extension, std::string& path) {
  return createFirstFreeFile([&] { return frameFileName(folder, timeText, extension); },
                             FrameNameAttempts, path);
}

NewFile createFrameFile(const std::string& extension, std::string& path) {
  return createFrameFileIn(frameFolder(appPaths()), frameFileTimeText(), extension, path);
}

std::string newFrameFilePath(const std::string& extension) {
  return newFrameFilePathIn(frameFolder(appPaths()), frameFileTimeText(), extension);
}
