/*
 * Finds out whether an output file can be created by making and removing a uniquely named probe in
 * its folder, with fail turning the system's error into the message.
 */
#include "cli/output_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/text.h"
#include "common/translation.h"

namespace {
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // "out.gif" gives ".", "/out.gif" gives "/" and "a/out.gif" gives "a".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool fail(const std::string& path, const std::string& folder, int error, std::string& message) {
  message = format(tx("cannot create \"%s\": %s: %s"), path.c_str(), folder.c_str(),
                   std::strerror(error));
  return false;
}
}  // namespace

bool checkOutputCanBeCreated(const std::string& path, std::string& error) {
  const std::string folder = folderOf(path);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return fail(path, folder, errno, error);
  if (!S_ISDIR(info.st_mode)) return fail(path, folder, ENOTDIR, error);
  std::string probe = folder + "/.pelorin-gif-check-XXXXXX";
  // mkstemp writes the name it chose over the X's, so probe then names the file to unlink.
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return fail(path, folder, errno, error);
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}
