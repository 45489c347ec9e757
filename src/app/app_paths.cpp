#include "app/app_paths.h"

#include <cstdlib>
#include <limits.h>
#include <unistd.h>

#include "ui/file_helpers.h"

namespace {
std::string executableFolder() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  buffer[n] = 0;
  return folderPart(buffer);
}

AppPaths derivedPaths() {
  AppPaths paths;
  paths.programFolder = executableFolder();
  paths.workFolder = joinPath(paths.programFolder, "temp");
  const char* home = std::getenv("HOME");
  paths.desktopFolder = home ? home : "/";
  return paths;
}
}  // namespace

AppPaths& appPaths() {
  static AppPaths paths = derivedPaths();
  return paths;
}
