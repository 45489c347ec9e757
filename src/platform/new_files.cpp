/*
 * Creates and writes files by two routes. createNewFile hands out an owned descriptor only for a
 * name that was free; the caller writes through it, then calls close, or discard after a failure.
 * replaceFileWith fills a temporary output and commits it over the name. The first route reports
 * failures through errno, the second through a text.
 */
#include "platform/new_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/output_file.h"

NewFile::~NewFile() {
  if (fd_ >= 0) ::close(fd_);
}

NewFile::NewFile(NewFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

bool NewFile::close() {
  if (fd_ < 0) return true;
  const int fd = fd_;
  // Cleared before the system call: Linux frees the descriptor even when close reports an error,
  // and a second close could hit a reused number.
  fd_ = -1;
  return ::close(fd) == 0;
}

void NewFile::discard() {
  // Closing and unlinking can change errno, so the first failure's reason is put back at the end.
  const int reason = errno;
  close();
  if (!path_.empty()) ::unlink(path_.c_str());
  errno = reason;
}

NewFile createNewFile(const std::string& path, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return NewFile();
  return NewFile(fd, path);
}

NewFile createFirstFreeFile(const std::function<std::string()>& nextName, int attempts,
                            std::string& path) {
  for (int i = 0; i < attempts; ++i) {
    path = nextName();
    NewFile file = createNewFile(path);
    // Only a taken name is worth another try; a missing folder, say, ends the walk at once.
    if (file.valid() || errno != EEXIST) return file;
  }
  errno = EEXIST;
  return NewFile();
}

bool writeWholeBuffer(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    // If 4096 of 10000 bytes went out, the next call starts at offset 4096 and asks for 5904.
    done += static_cast<size_t>(n);
  }
  return true;
}

bool replaceFileWith(const std::string& path, std::string_view bytes, mode_t mode,
                     std::string& error) {
  // The name itself is the target: not resolved, so a link is replaced
  // rather than followed.
  OutputTarget target{path, false, 0, 0, mode};
  TemporaryOutput temporary;
  if (!temporary.create(target, "", error)) return false;
  if (!writeWholeBuffer(temporary.fd(), bytes.data(), bytes.size())) {
    error = systemErrorText(path);
    return false;
  }
  return temporary.commit(error);
}
