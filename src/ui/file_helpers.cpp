/*
 * Small path and file queries on '/'-separated paths; they report failure through their return
 * values.
 */
#include "ui/file_helpers.h"

#include <cstdio>
#include <sys/stat.h>

#include "common/text.h"

bool hasImageExtension(const std::string& path) {
  for (const char* extension : {".jpg", ".jpeg", ".png", ".bmp", ".gif", ".tif", ".tiff", ".psd", ".tbi"})
    if (endsWithNoCase(path, extension)) return true;
  return false;
}

// Tests whether the file can be opened for reading, so one without read permission counts as
// absent.
bool fileExists(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

bool isDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Gives -1 when the file cannot be opened or its end cannot be reached, which keeps failure apart
// from an empty file's 0.
long long fileSize(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return -1;
  long long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = ftello(file);
  std::fclose(file);
  return size;
}

std::string fileNamePart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The root keeps its slash: "/a.png" gives "/", while "a.png" gives an empty folder. joinPath puts
// both back together without doubling or adding a slash.
std::string folderPart(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}
