#include "render/export_names.h"

#include "common/text.h"
#include "video/mp4_settings.h"

std::string defaultOutputFileName(int mode, const std::tm& localTime,
                                  const std::string& firstSourcePath) {
  // One rule for both kinds of output; the MP4 side already has it.
  return mp4DefaultFileName(mode, localTime, firstSourcePath);
}

std::string defaultOutputFileNameNow(int mode, const std::string& firstSourcePath) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return defaultOutputFileName(mode, local, firstSourcePath);
}

std::string withGifExtension(const std::string& path) {
  return endsWithNoCase(path, ".gif") ? path : path + ".gif";
}
