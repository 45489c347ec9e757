/*
 * Turns the stored quality and profile numbers and the save dialog's answers into encoder values
 * and file names, with a fixed fallback for a number outside the known ones.
 */
#include "video/mp4_settings.h"

#include "common/text.h"
#include "platform/file_helpers.h"
#include "render/export_names.h"

int qmaxForQuality(int qualityLevel) {
  switch (qualityLevel) {
    case 1: return 18;
    case 2: return 23;
    case 3: return 28;
    case 4: return 35;
    default: return 23;
  }
}

const char* h264ProfileName(int profile) {
  switch (profile) {
    case 0: return "Baseline";
    case 1: return "Main";
    default: return "High";
  }
}

int evenSize(int pixels) { return pixels % 2 == 0 ? pixels : pixels + 1; }

int qualityForFileType(int fileType, int currentQuality) {
  // File type 3 gives level 3 whatever the current level is; 0 or 5 leaves that level alone.
  return fileType >= 1 && fileType <= 4 ? fileType : currentQuality;
}

std::string withMp4Extension(const std::string& path) {
  return endsWithNoCase(path, ".mp4") ? path : path + ".mp4";
}

std::string mp4DefaultFileName(int mode, const std::tm& localTime,
                               const std::string& firstSourcePath) {
  return defaultOutputFileName(mode, localTime, firstSourcePath);
}
