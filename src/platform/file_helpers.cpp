/*
 * Answers questions about files on disk and takes path strings apart or joins them. The checks for
 * regular files share one open routine that tests the descriptor it opened, not the name, so the
 * type and the size belong to the same file. The extension and path functions work on the text
 * alone and never touch the disk.
 */
#include "platform/file_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/text.h"

bool hasImageExtension(const std::string& path) {
  for (const char* extension : {".jpg", ".jpeg", ".png", ".bmp", ".gif", ".tif", ".tiff", ".psd", ".tbi"})
    if (endsWithNoCase(path, extension)) return true;
  return false;
}

namespace {
// Opens a regular file for reading; -1 for anything else. Without O_NONBLOCK
// opening a pipe would wait for a writer, and a folder opens like a file here.
int openRegularFile(const std::string& path, struct stat& info) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  // The caller owns this descriptor and must close it.
  return fd;
}
}  // namespace

bool fileExists(const std::string& path) {
  struct stat info;
  int fd = openRegularFile(path, info);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool isDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

long long fileSize(const std::string& path) {
  struct stat info;
  int fd = openRegularFile(path, info);
  if (fd < 0) return -1;
  // The offset of the end is the size, so an empty file gives 0 and only a failure gives -1.
  off_t end = ::lseek(fd, 0, SEEK_END);
  ::close(fd);
  return end < 0 ? -1 : static_cast<long long>(end);
}

std::string fileNamePart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/a/b.gif" gives "/a", and "b.gif" gives "", which joinPath turns back into the bare name.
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
