/*
 * Replaces a file by way of a temporary neighbour. resolveOutputTarget() follows links to the real
 * path and records owner, group and mode; TemporaryOutput::create() makes a file with them in the
 * same folder, since rename() cannot cross file systems; commit() syncs it and renames it into
 * place. Until commit() succeeds, the destructor removes the file. A process-wide watcher hears of
 * both ends of that life.
 */
#include "common/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "common/text.h"
#include "common/translation.h"

namespace {

// "out.gif" gives ".", "/out.gif" gives "/" and "a/b.gif" gives "a".
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The umask() call can read the mask only by setting it, which would affect files other threads
// create meanwhile, so the value comes from /proc. Without an "Umask:" line, 022 stands.
mode_t umaskBits() {
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0)
      mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
  return mask;
}

const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return tx("是文件夹");
  if (S_ISFIFO(mode)) return tx("是管道");
  if (S_ISSOCK(mode)) return tx("是套接字");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return tx("是设备");
  return tx("不是普通文件");
}

std::atomic<PartialOutputWatcher> partialOutputWatcher{nullptr};

// Loads the pointer once, so a change to null cannot fall between the test and the call.
void notePartialOutput(const std::string& path, bool made) {
  if (PartialOutputWatcher watcher = partialOutputWatcher.load()) watcher(path, made);
}

}  // namespace

void watchPartialOutputs(PartialOutputWatcher watcher) { partialOutputWatcher.store(watcher); }

namespace {
struct RecordingCookie {
  int fd;
  // Belongs to the caller and must outlive the stream, since fclose() may still flush through
  // recordingWrite().
  int* firstError;
};

ssize_t recordingWrite(void* cookie, const char* data, size_t size) {
  auto* c = static_cast<RecordingCookie*>(cookie);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(c->fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Later failures do not overwrite the first reason. A write of 0 bytes sets no errno, so it
      // is recorded as EIO.
      if (*c->firstError == 0) *c->firstError = n < 0 ? errno : EIO;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// The stream expects the resulting position back through `offset`.
int recordingSeek(void* cookie, off64_t* offset, int whence) {
  const off_t at = ::lseek(static_cast<RecordingCookie*>(cookie)->fd, *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

int recordingClose(void* cookie) {
  delete static_cast<RecordingCookie*>(cookie);
  return 0;
}
}  // namespace

std::FILE* openRecordingStream(int fd, int& firstError) {
  firstError = 0;
  auto* cookie = new RecordingCookie{fd, &firstError};
  std::FILE* file = ::fopencookie(cookie, "wb", {nullptr, recordingWrite, recordingSeek, recordingClose});
  // Without a stream nothing will call recordingClose(), so the cookie is freed here.
  if (!file) delete cookie;
  return file;
}

// Call it straight after the failing call, before anything else can change errno.
std::string systemErrorText(const std::string& path) {
  return format("%s: %s", path.c_str(), std::strerror(errno));
}

bool resolveOutputTarget(const std::string& path, OutputTarget& target, std::string& error) {
  std::string current = path;
  // The bound ends a cycle such as a -> b -> a, which then fails with ELOOP.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        error = systemErrorText(current);
        return false;
      }
      // A missing file is a valid new target, also at the end of a dangling link. A missing folder
      // ends here too and shows up only in create(). With a mask of 022 the mode is 0666 & ~022 =
      // 0644.
      target = OutputTarget{current, false, 0, 0, static_cast<mode_t>(0666 & ~umaskBits())};
      return true;
    }
    if (S_ISLNK(info.st_mode)) {
      // Some links, such as those under /proc, report size 0 and get 255 bytes instead. readlink()
      // adds no terminator, so the text is built from the returned length.
      std::vector<char> link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
      const ssize_t length = ::readlink(current.c_str(), link.data(), link.size() - 1);
      if (length < 0) {
        error = systemErrorText(current);
        return false;
      }
      std::string next(link.data(), static_cast<size_t>(length));
      // A relative link counts from the link's own folder: "/a/l" pointing to "b.gif" gives
      // "/a/b.gif".
      current = next.empty() || next[0] == '/' ? next : folderOf(current) + "/" + next;
      continue;
    }
    if (!S_ISREG(info.st_mode)) {
      error = format(tx("%s: %s，不能作为输出文件"), current.c_str(), kindOf(info.st_mode));
      return false;
    }
    // A file the user may not write stays as it is, as a direct write would.
    if (::access(current.c_str(), W_OK) != 0) {
      error = systemErrorText(current);
      return false;
    }
    target = OutputTarget{current, true, info.st_uid, info.st_gid,
                          static_cast<mode_t>(info.st_mode & 07777)};
    return true;
  }
  errno = ELOOP;
  error = systemErrorText(path);
  return false;
}

TemporaryOutput::~TemporaryOutput() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty() && !committed_) {
    ::unlink(path_.c_str());
    notePartialOutput(path_, false);
  }
}

bool TemporaryOutput::create(const OutputTarget& target, const std::string& suffix,
                             std::string& error) {
  target_ = target;
  std::string pattern = folderOf(target.path) + "/.pelorin-XXXXXX" + suffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // Replaces the X's in place, hence the writable, terminated buffer; the suffix length tells
  // where they end.
  fd_ = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd_ < 0) {
    error = systemErrorText(target.path);
    return false;
  }
  path_ = name.data();
  notePartialOutput(path_, true);
  if (target.exists) {
    // Owner and group where we may (root, or a group we belong to); a
    // failure leaves them ours, as a fresh file would be.
    if (::fchown(fd_, target.owner, target.group) != 0)
      (void)::fchown(fd_, static_cast<uid_t>(-1), target.group);
  }
  // After the owner change, which clears set-id bits.
  (void)::fchmod(fd_, target.mode);
  return true;
}

bool TemporaryOutput::closeFd(std::string& error) {
  if (fd_ < 0) return true;
  const int fd = fd_;
  // Cleared before closing, so that the destructor never closes the same number again, even after
  // a failure.
  fd_ = -1;
  if (::close(fd) == 0) return true;
  error = systemErrorText(target_.path);
  return false;
}

bool TemporaryOutput::commit(std::string& error) {
  // After closeFd() the file is reopened by name, because fsync() needs a descriptor; a read-only
  // one will do.
  int fd = fd_ >= 0 ? fd_ : ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (!synced) error = systemErrorText(target_.path);
  // A close error is reported only when the sync worked, so the first reason is kept.
  if (fd >= 0 && ::close(fd) != 0 && synced) {
    synced = false;
    error = systemErrorText(target_.path);
  }
  fd_ = -1;
  if (!synced) return false;
  // Renamed only after the sync, so the target's name does not come to stand for data not yet on
  // disk. On failure committed_ stays false and the destructor removes the temporary file.
  if (std::rename(path_.c_str(), target_.path.c_str()) != 0) {
    error = systemErrorText(target_.path);
    return false;
  }
  committed_ = true;
  notePartialOutput(path_, false);
  return true;
}
