/*
 * Works out the session's folders from the environment, the password database and /proc, and
 * creates or opens folders. The home folder is the base for the desktop and, by default, for the
 * data folder; values from the XDG variables or TMPDIR count only when they are absolute. Looking
 * up a folder creates nothing. makeFolders creates one with its parents, makePrivateFolder a
 * single level.
 */
#include "platform/folders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/text.h"
#include "platform/file_helpers.h"

extern char** environ;

namespace {
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// "/home/u//" becomes "/home/u"; the size test keeps the root "/" from becoming empty.
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The value of XDG_DESKTOP_DIR in user-dirs.dirs: "$HOME/..." or an absolute
// path, in double quotes.
std::string desktopFromUserDirs(const std::string& home) {
  std::string config = environment("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') config = home + "/.config";
  std::ifstream file(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(file, line)) {
    std::string text = trim(line);
    const std::string key = "XDG_DESKTOP_DIR=";
    if (text.compare(0, key.size(), key) != 0) continue;
    std::string value = text.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // With home "/home/u", "$HOME/Desk" becomes "/home/u" plus "/Desk"; 5 is the length of
    // "$HOME".
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    // The first line with the key decides: a value that is not absolute ends the search, and
    // desktopFolder uses its own fallbacks.
    if (value.empty() || value[0] != '/') return "";
    return withoutTrailingSlash(value);
  }
  return "";
}
}  // namespace

std::string homeFolder() {
  std::string home = environment("HOME");
  if (!home.empty()) return withoutTrailingSlash(home);
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
    return withoutTrailingSlash(entry->pw_dir);
  return "/";
}

std::string executableFolder() {
  char buffer[PATH_MAX];
  // readlink writes no terminator, so one byte is kept free for the zero added below.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) {
    buffer[n] = 0;
    return folderPart(buffer);
  }
  char* current = ::getcwd(buffer, sizeof buffer);
  return current ? current : ".";
}

std::string executablePath() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string desktopFolder() {
  std::string home = homeFolder();
  std::string desktop = desktopFromUserDirs(home);
  if (!desktop.empty() && isDirectory(desktop)) return desktop;
  if (isDirectory(home + "/Desktop")) return home + "/Desktop";
  return home;
}

std::string userDataFolder() {
  std::string data = environment("XDG_DATA_HOME");
  if (data.empty() || data[0] != '/') data = homeFolder() + "/.local/share";
  return withoutTrailingSlash(data) + "/PelorinGIF";
}

std::string temporaryFolder() {
  std::string folder = environment("TMPDIR");
  if (folder.empty() || folder[0] != '/') folder = "/tmp";
  return withoutTrailingSlash(folder);
}

std::string getSpecialFolder(SpecialFolder folder) {
  switch (folder) {
    case SpecialFolder::Desktop: return desktopFolder();
    case SpecialFolder::Fonts: return "/usr/share/fonts";
  }
  return "";
}

bool isWritableFolder(const std::string& folder) {
  return isDirectory(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool makeFolders(const std::string& folder) {
  if (folder.empty()) return false;
  if (isDirectory(folder)) return true;
  // "/a/b" first makes "/a", whose only slash is at 0, which ends the recursion. For "/a/b/" the
  // recursion makes "/a/b", and the last mkdir then meets EEXIST.
  size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash))) return false;
  // EEXIST also covers another process making the folder after the check above; it counts as
  // success only if a folder is there.
  return ::mkdir(folder.c_str(), 0700) == 0 || (errno == EEXIST && isDirectory(folder));
}

bool makePrivateFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat info;
  // lstat reports a link itself, where stat would follow it, so a link to a folder fails the
  // S_ISDIR test.
  if (::lstat(folder.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
  // The mask includes the set-id and sticky bits, so a mode of 01700 is reset too.
  if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

bool openWithDesktop(const std::string& target) {
  char program[] = "xdg-open";
  // A leading '-' would read as an option of xdg-open.
  std::string argument = (!target.empty() && target[0] == '-') ? "./" + target : target;
  char* argv[] = {program, argument.data(), nullptr};
  pid_t pid;
  if (::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  // Reaped on the side, so that no finished opener is left behind.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  // True means only that xdg-open started; its exit status is dropped.
  return true;
}
