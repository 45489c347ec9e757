/*
 * Creates, locks, recognises and removes the private folders of running processes. A folder is
 * built under a hidden name, locked, and only then renamed to its final name; its open descriptor
 * keeps the lock until release or process end. Cleanup lists matching names, tries each lock
 * without waiting, and removes a folder whose lock it gets, or one left long enough without a lock
 * file. Partial outputs are noted as symbolic links inside a run folder, which cleanup follows
 * before deleting the folder. Held folders and notes have a mutex each, and the two are not held
 * together.
 */
#include "platform/run_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "common/output_file.h"

namespace {
constexpr size_t UniqueLength = 6;  // the XXXXXX of mkdtemp
const char* const PartialNotePrefix = "partial-";

// Guards the map below. The descriptors in it must stay open, since closing one gives up that
// folder's lock.
std::mutex heldMutex;
std::map<std::string, int>& heldFolders() {  // path -> descriptor of its lock
  static std::map<std::string, int> folders;
  return folders;
}

bool isUniqueCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// "<prefix>XXXXXX", or its hidden form "." + that while it is being claimed.
bool isRunFolderName(const std::string& name, const std::string& prefix, bool& hidden) {
  hidden = !name.empty() && name[0] == '.';
  const std::string rest = hidden ? name.substr(1) : name;
  // The exact length keeps prefixes apart: "pelorin-gif-cli-a1B2c3" has ten characters after
  // "pelorin-gif-", so it does not match that shorter prefix.
  if (rest.size() != prefix.size() + UniqueLength || rest.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (size_t i = prefix.size(); i < rest.size(); ++i)
    if (!isUniqueCharacter(rest[i])) return false;
  return true;
}

std::string lockPath(const std::string& folder) { return folder + "/" + RunFolderLockName; }

// Renames without replacing: an empty folder of the same name would be
// replaced by a plain rename.
bool renameNew(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // These two errors mean that the kernel or file system lacks the no-replace rename. Any other
  // error is a real result and goes to the caller in errno.
  if (errno != EINVAL && errno != ENOSYS) return false;
  struct stat info;
  if (::lstat(to.c_str(), &info) == 0) {
    // Reports the same error as renameat2 would, because claimRunFolder reads errno to decide
    // whether to try another name.
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void removeTree(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// The partial outputs a gone run noted: only our own ".pelorin-*" files.
void removeNotedPartialOutputs(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const uid_t user = ::geteuid();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind(PartialNotePrefix, 0) != 0) continue;
    char target[4096];
    const ssize_t length = ::readlink((folder + "/" + name).c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    const std::string path(target, static_cast<size_t>(length));
    const size_t slash = path.find_last_of('/');
    // The absolute path guarantees that a slash was found, so the comparison starts at the file
    // name; ".pelorin-" is the 9 characters compared.
    if (path[0] != '/' || path.compare(slash + 1, 9, ".pelorin-") != 0) continue;
    struct stat info;
    // lstat does not follow links, so a link put in the file's place is not taken for a regular
    // file.
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == user)
      ::unlink(path.c_str());
  }
  ::closedir(dir);
}

bool unchangedFor(const struct stat& info, long seconds) {
  return std::time(nullptr) - info.st_mtime > seconds;
}

// Removes the folder when its program is gone: the lock is free (taken here
// for the removal), or there is no lock file and nothing changed for long.
bool removeIfGone(const std::string& folder, bool hidden, const struct stat& info) {
  // O_NONBLOCK keeps the open from hanging on a FIFO of that name, and O_NOFOLLOW makes a link
  // fail with an error other than ENOENT, so the folder is kept.
  const int fd = ::open(lockPath(folder).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT || !unchangedFor(info, UnlockedRunFolderAgeSeconds)) return false;
  } else {
    struct stat lockInfo;
    const bool free = ::fstat(fd, &lockInfo) == 0 && S_ISREG(lockInfo.st_mode) &&
                      ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // A folder still being claimed has its lock file before its lock.
    if (!free || (hidden && !unchangedFor(info, UnlockedRunFolderAgeSeconds))) {
      ::close(fd);
      return false;
    }
  }
  // Must come before removeTree, which deletes the notes along with the folder.
  removeNotedPartialOutputs(folder);
  removeTree(folder);
  if (fd >= 0) ::close(fd);
  return true;
}

// The folder that partial outputs are noted in, and the note of each.
std::mutex noteMutex;
std::string noteFolder;
std::map<std::string, std::string> notes;  // partial output -> its note
unsigned noteCounter = 0;

// Called with `made` true when a partial output appears and false when it is gone. The path must
// be the same string both times, as it is the key of the note.
void notePartialOutput(const std::string& path, bool made) {
  std::lock_guard<std::mutex> lock(noteMutex);
  if (!made) {
    auto found = notes.find(path);
    if (found == notes.end()) return;
    ::unlink(found->second.c_str());
    notes.erase(found);
    return;
  }
  // Checked only for new outputs, so existing notes are still removed after noting has stopped.
  if (noteFolder.empty()) return;
  std::error_code error;
  // A later process reads the note from its own working directory, so a relative path would lead
  // elsewhere.
  const std::string absolute = std::filesystem::absolute(path, error).string();
  if (error) return;
  const std::string note = noteFolder + "/" + PartialNotePrefix + std::to_string(++noteCounter);
  if (::symlink(absolute.c_str(), note.c_str()) == 0) notes[path] = note;
}
}  // namespace

// Tries up to ten random names, and only when the final name is taken; any other failure returns
// "" at once. With parent "/tmp" and prefix "run-", "/tmp/.run-a1B2c3" becomes "/tmp/run-a1B2c3".
std::string claimRunFolder(const std::string& parent, const std::string& prefix) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::string hidden = parent + "/." + prefix + "XXXXXX";
    if (!::mkdtemp(hidden.data())) return "";
    // O_CLOEXEC keeps the descriptor out of programs this process starts; an inherited copy would
    // hold the lock after this process ended.
    const int fd = ::open(lockPath(hidden).c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (fd >= 0) ::close(fd);
      removeTree(hidden);
      return "";
    }
    const std::string folder = parent + "/" + prefix + hidden.substr(hidden.size() - UniqueLength);
    // The lock belongs to the open file, not to its path, so it survives the rename.
    if (renameNew(hidden, folder)) {
      std::lock_guard<std::mutex> lock(heldMutex);
      heldFolders()[folder] = fd;
      return folder;
    }
    // Read before close and removeTree, which may change errno.
    const bool taken = errno == EEXIST || errno == ENOTEMPTY;
    ::close(fd);
    removeTree(hidden);
    if (!taken) return "";
  }
  return "";
}

void releaseRunFolder(const std::string& folder) {
  int fd = -1;
  {
    std::lock_guard<std::mutex> lock(heldMutex);
    auto found = heldFolders().find(folder);
    if (found == heldFolders().end()) return;
    fd = found->second;
    heldFolders().erase(found);
  }
  {
    std::lock_guard<std::mutex> lock(noteMutex);
    // Stops new notes from going to a folder that is about to disappear.
    if (noteFolder == folder) noteFolder.clear();
  }
  // Removed while still locked, so no other start takes it up half-removed.
  removeTree(folder);
  ::close(fd);
}

void releaseAllRunFolders() {
  std::vector<std::string> folders;
  {
    std::lock_guard<std::mutex> lock(heldMutex);
    // The names are copied because releaseRunFolder takes the same mutex and erases from the map.
    for (const auto& [folder, fd] : heldFolders()) folders.push_back(folder);
  }
  for (const std::string& folder : folders) releaseRunFolder(folder);
}

bool isRunFolderHeld(const std::string& folder) {
  {
    std::lock_guard<std::mutex> lock(heldMutex);
    if (heldFolders().count(folder)) return true;
  }
  const int fd = ::open(lockPath(folder).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // The probe takes the lock when it is free, and the close gives it back. Only EWOULDBLOCK counts
  // as held.
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

int removeStaleRunFolders(const std::string& parent, const std::string& prefix) {
  DIR* dir = ::opendir(parent.c_str());
  if (!dir) return 0;
  // Candidates are collected first, so that nothing is deleted while the parent is still being
  // read.
  std::vector<std::pair<std::string, bool>> candidates;
  while (const dirent* entry = ::readdir(dir)) {
    bool hidden = false;
    if (isRunFolderName(entry->d_name, prefix, hidden))
      candidates.emplace_back(parent + "/" + entry->d_name, hidden);
  }
  ::closedir(dir);
  const uid_t user = ::geteuid();
  int removed = 0;
  for (const auto& [folder, hidden] : candidates) {
    {
      std::lock_guard<std::mutex> lock(heldMutex);
      // This process's own folders are skipped before their lock files are opened.
      if (heldFolders().count(folder)) continue;
    }
    struct stat info;
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != user)
      continue;
    if (removeIfGone(folder, hidden, info)) ++removed;
  }
  return removed;
}

int removeStaleTemporaryRuns(const std::string& temporaryFolder) {
  return removeStaleRunFolders(temporaryFolder, WindowRunPrefix) +
         removeStaleRunFolders(temporaryFolder, CliRunPrefix);
}

void notePartialOutputsIn(const std::string& folder) {
  {
    std::lock_guard<std::mutex> lock(noteMutex);
    // The mutex is released before the callback is registered, because notePartialOutput locks it
    // itself.
    noteFolder = folder;
  }
  watchPartialOutputs(notePartialOutput);
}
