/*
 * Builds the file name an export proposes, from the clock or the first frame's name, and completes
 * a chosen path with the extension of its file type.
 */
#include "render/export_names.h"

#include "common/text.h"
#include "platform/file_helpers.h"

std::string defaultOutputFileName(int mode, const std::tm& localTime,
                                  const std::string& firstSourcePath) {
  if (mode == 1) {
    // The stamp takes 17 characters with a four-digit year, such as 2024_01_31_235959, plus the
    // terminator.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y_%m_%d_%H%M%S", &localTime);
    return stamp;
  }
  if (mode == 2) {
    std::string name = fileNamePart(firstSourcePath);
    // "photo.tar.gz" becomes "photo.tar", "photo" stays whole and ".png" becomes empty.
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
  }
  return "";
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

PictureFileType pictureFileType(int filterIndex) {
  // Tested before the cast, which would otherwise yield a value that has no enumerator.
  if (filterIndex < 1 || filterIndex > PictureFileTypeCount) return PictureFileType::Gif;
  return static_cast<PictureFileType>(filterIndex);
}

std::string withPictureExtension(const std::string& path, PictureFileType type) {
  // Both WebP types end in ".webp", so the path alone does not tell lossy from lossless.
  const char* extension = type == PictureFileType::Gif    ? ".gif"
                          : type == PictureFileType::Apng ? ".png"
                                                          : ".webp";
  return endsWithNoCase(path, extension) ? path : path + extension;
}
