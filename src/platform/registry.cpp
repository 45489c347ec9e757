#include "platform/registry.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "common/output_file.h"
#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "platform/file_helpers.h"
#include "platform/registry_file.h"

namespace {
// A file this large is not ours; it reads as empty and is never rewritten.
constexpr size_t MaxRegistryFileBytes = 4 * 1024 * 1024;

enum class FileRead { Missing, Read, Unreadable, TooLarge };

const char* const TooLargeNotice =
    N_("设置文件 %s 大于 4 MiB，没有读取，设置也不会保存到其中；文件保持原样，请移走或删除它。");
const char* const UnstorableNotice =
    N_("设置无法以 UTF-16 保存到设置文件 %s（设置中有不是 UTF-8 的文字），文件保持原样。");

// Says once a run, for each file and reason, that a settings file is left
// alone, so that settings lost at every start are never lost silently.
void noticeOnce(const char* text, const std::string& path) {
  static std::mutex guard;
  static std::set<std::string> told;
  {
    std::lock_guard<std::mutex> lock(guard);
    if (!told.insert(std::string(text) + path).second) return;
  }
  appendNotice(format(text, path.c_str()));
}

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

FileRead readWholeFile(const std::string& path, std::string& text) {
  // Non-blocking, so that a pipe in the file's place cannot hold the program.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? FileRead::Missing : FileRead::Unreadable;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return FileRead::Unreadable;
  }
  text.clear();
  char buffer[8192];
  FileRead result = FileRead::Read;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) { result = FileRead::Unreadable; break; }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > MaxRegistryFileBytes) { result = FileRead::TooLarge; break; }
  }
  ::close(fd);
  if (result == FileRead::TooLarge) noticeOnce(tx(TooLargeNotice), path);
  return result == FileRead::TooLarge ? FileRead::Unreadable : result;
}

// The file's text, decoded from the form it is stored in (registry_file.h).
FileRead readRegistryText(const std::string& path, RegistryFileText& file) {
  std::string bytes;
  const FileRead read = readWholeFile(path, bytes);
  if (read != FileRead::Read) return read;
  file = decodeRegistryFile(bytes);
  return FileRead::Read;
}

bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// mkdir -p, the new levels private to the user.
bool makeFolders(const std::string& folder) {
  if (folder.empty()) return false;
  struct stat info;
  if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash))) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::atomic<const StopFlag*> waitStop{nullptr};
// The last wait ran out: writes try once without waiting until one gets the
// lock, so that a lock held for long costs one wait, not one per value.
std::atomic<bool> lockBusy{false};

enum class LockState { Held, Busy, Stopped, Failed };

bool stopRequested() {
  const StopFlag* flag = waitStop.load();
  return flag && flag->load() != 0;
}

// The lock file carries two locks: the store's own (flock) and a gate before
// it (an open-file-description lock on its first byte). A writer holds the
// gate while it waits for the store, so one that has just let go of the
// store queues behind the waiter instead of taking the store again before
// the waiter wakes: two writers in a loop take turns.
enum class LockKind { Gate, Store };

int lockFile(int fd, LockKind kind, bool block) {
  if (kind == LockKind::Store) return ::flock(fd, LOCK_EX | (block ? 0 : LOCK_NB));
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_len = 1;
  return ::fcntl(fd, block ? F_OFD_SETLKW : F_OFD_SETLK, &range);
}

void unlockFile(int fd, LockKind kind) {
  if (kind == LockKind::Store) {
    ::flock(fd, LOCK_UN);
    return;
  }
  struct flock range {};
  range.l_type = F_UNLCK;
  range.l_whence = SEEK_SET;
  range.l_len = 1;
  ::fcntl(fd, F_OFD_SETLK, &range);
}

bool heldByAnother(int error) {
  return error == EWOULDBLOCK || error == EAGAIN || error == EACCES || error == EINTR;
}

// What a thread blocked in a lock call on our behalf reports back. The
// caller may stop waiting before the kernel grants the lock; the thread then
// lets go of it at once.
struct BlockedLock {
  std::mutex guard;
  std::condition_variable granted;
  bool done = false;
  bool abandoned = false;
  int result = -1;
};

// Blocks on a second descriptor of the same open file, so the kernel wakes
// us as soon as the holder lets go; a granted lock belongs to the open file
// and so stays with the caller's descriptor.
void blockInLock(std::shared_ptr<BlockedLock> wait, int fd, LockKind kind) {
  int result;
  do result = lockFile(fd, kind, true);
  while (result != 0 && errno == EINTR);
  std::lock_guard<std::mutex> lock(wait->guard);
  wait->done = true;
  wait->result = result;
  if (wait->abandoned && result == 0) unlockFile(fd, kind);
  ::close(fd);
  wait->granted.notify_all();
}

using Deadline = std::chrono::steady_clock::time_point;

// Waits until the lock is ours, the deadline passes or a signal asks us to
// stop; the stop request is seen within a few milliseconds.
LockState waitForLock(int fd, LockKind kind, Deadline deadline, bool mayWait) {
  // A short poll first: a waiter we gave up on earlier may hold the lock for
  // the moment between its grant and its letting go.
  for (int tries = 0;; ++tries) {
    if (lockFile(fd, kind, false) == 0) return LockState::Held;
    if (!heldByAnother(errno)) return LockState::Failed;
    if (tries == 20) break;
    const timespec pause{0, 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  if (!mayWait) return LockState::Busy;
  int second = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (second < 0) return LockState::Failed;
  auto wait = std::make_shared<BlockedLock>();
  std::thread(blockInLock, wait, second, kind).detach();
  std::unique_lock<std::mutex> lock(wait->guard);
  for (;;) {
    if (wait->granted.wait_for(lock, std::chrono::milliseconds(20), [&] { return wait->done; }))
      return wait->result == 0 ? LockState::Held : LockState::Failed;
    std::optional<LockState> gaveUp;
    if (stopRequested()) gaveUp = LockState::Stopped;
    else if (std::chrono::steady_clock::now() >= deadline) gaveUp = LockState::Busy;
    if (gaveUp) {
      wait->abandoned = true;
      return *gaveUp;
    }
  }
}

// Through the gate to the store's lock, within one wait of `milliseconds`.
LockState takeStoreLock(int fd, int milliseconds) {
  const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  LockState gate = waitForLock(fd, LockKind::Gate, deadline, milliseconds > 0);
  if (gate != LockState::Held) return gate;
  LockState store = waitForLock(fd, LockKind::Store, deadline, milliseconds > 0);
  unlockFile(fd, LockKind::Gate);
  return store;
}

// Holds the store's lock file locked for its lifetime: one writer at a time,
// across processes.
class RegistryLock {
public:
  explicit RegistryLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    state_ = takeStoreLock(fd_, lockBusy.load() ? 0 : RegistryLockWaitMilliseconds);
    if (state_ != LockState::Held) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RegistryLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;
  bool held() const { return fd_ >= 0; }
  LockState state() const { return state_; }

private:
  int fd_ = -1;
  LockState state_ = LockState::Failed;
};

// Takes the lock, telling the user once when another process keeps it.
bool takeLock(const RegistryLock& lock, const std::string& path) {
  if (lock.held()) {
    lockBusy.store(false);
    return true;
  }
  if (lock.state() == LockState::Busy && !lockBusy.exchange(true))
    showMessage(format(tx(RegistryLockBusyMessage), path.c_str(), RegistryLockWaitMilliseconds / 1000),
                tx(titles::Notice), MessageIcon::Warning);
  return false;
}

// Writes the whole text to a new file beside the store and renames it over
// the store, so a reader or a crash sees either the old or the new file.
bool replaceFileAtomically(const std::string& folder, const std::string& path,
                           const std::string& text) {
  std::string temporary = folder + "/.registry.reg.XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// Temporary files left by a writer that was killed before its rename. Only
// a lock holder makes them, so while we hold the lock every one is stale.
void removeStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, ".registry.reg.", 14) == 0)
      ::unlink((folder + "/" + entry->d_name).c_str());
  }
  ::closedir(dir);
}

std::optional<RegistryValue> readValue(const std::string& subkey, const std::string& name) {
  RegistryFileText file;
  if (readRegistryText(registryFilePath(), file) != FileRead::Read) return std::nullopt;
  return findRegistryValue(parseRegistryText(file.text), subkey, name);
}

// Re-reads the file under the lock before changing the one value, so values
// written meanwhile by another process are kept.
bool writeValue(const std::string& subkey, const std::string& name, const RegistryValue& value) {
  std::string folder = registryFolder();
  if (!makeFolders(folder)) return false;
  const std::string lockPath = registryLockPath();
  RegistryLock lock(lockPath);
  if (!takeLock(lock, lockPath)) return false;
  // A link stays a link: the file it points to is replaced, in its own folder.
  OutputTarget target;
  std::string failure;
  if (!resolveOutputTarget(registryFilePath(), target, failure)) return false;
  RegistryFileText file;
  FileRead read = readRegistryText(target.path, file);
  if (read == FileRead::Unreadable) return false;  // never overwrite what we could not read
  removeStaleTemporaries(folder);
  RegistryDocument document = parseRegistryText(file.text);
  setRegistryValue(document, subkey, name, value);
  // Written back in the form it was read, so a UTF-16 export stays one.
  std::optional<std::string> bytes = encodeRegistryFile(formatRegistryText(document), file.form);
  if (!bytes) {
    noticeOnce(tx(UnstorableNotice), target.path);
    return false;
  }
  return replaceFileAtomically(folderPart(target.path), target.path, *bytes);
}
}  // namespace

std::string registryFolder() {
  const char* override = std::getenv("PELORIN_GIF_CONFIG_DIR");
  if (override && *override) return override;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/PelorinGIF";
  return homeFolder() + "/.config/PelorinGIF";
}

std::string registryFilePath() { return registryFolder() + "/registry.reg"; }

std::string registryLockPath() { return registryFolder() + "/registry.reg.lock"; }

void stopRegistryWaitsOn(const StopFlag* flag) { waitStop.store(flag); }

bool readRegistryString(RegistryRoot, const std::string& subkey, const std::string& name,
                        char* buffer, size_t capacity) {
  std::optional<RegistryValue> value = readValue(subkey, name);
  if (!value || !buffer) return false;
  if (value->type == RegistryValueType::Dword) {
    // The stored bytes, as the registry hands a DWORD to a string query.
    if (capacity < 4) return false;
    for (int i = 0; i < 4; ++i) buffer[i] = static_cast<char>((value->dword >> (8 * i)) & 0xFF);
    if (capacity > 4) buffer[4] = 0;
    return true;
  }
  if (value->text.size() + 1 > capacity) return false;
  std::memcpy(buffer, value->text.c_str(), value->text.size() + 1);
  return true;
}

bool writeRegistryString(RegistryRoot, const std::string& subkey, const std::string& name,
                         const char* text, size_t byteCount) {
  RegistryValue value;
  value.type = RegistryValueType::String;
  if (text) value.text.assign(text, ::strnlen(text, byteCount));
  return writeValue(subkey, name, value);
}

bool readRegistryDword(RegistryRoot, const std::string& subkey, const std::string& name,
                       uint32_t* destination) {
  std::optional<RegistryValue> value = readValue(subkey, name);
  if (!value || value->type != RegistryValueType::Dword || !destination) return false;
  *destination = value->dword;
  return true;
}

bool writeRegistryDword(RegistryRoot, const std::string& subkey, const std::string& name,
                        uint32_t value) {
  RegistryValue stored;
  stored.type = RegistryValueType::Dword;
  stored.dword = value;
  return writeValue(subkey, name, stored);
}
