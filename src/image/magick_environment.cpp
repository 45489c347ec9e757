#include "image/magick_environment.h"

#include <malloc.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <wand/MagickWand.h>

#include "platform/file_helpers.h"
#include "platform/new_files.h"

namespace {

// Pixel caches and the colour trees of the quantiser are large blocks made
// and freed on many threads. With a heap for each thread, each keeps the
// blocks its thread freed and a long export grows with its frames; mapped
// from the system one by one, every block costs its pages' faults again
// (a quarter of the export's time on two cores). One heap for the process
// reuses the freed blocks, whichever thread frees them. The largest blocks
// (full-HD frames, photographs) are still mapped: few a frame, they cost
// little in faults, and a heap would keep a recording's peak after it.
// Set at load, before any thread has taken a heap of its own.
constexpr int MappedBlockBytes = 4 * 1024 * 1024;
[[maybe_unused]] const bool heapSet = [] {
  return mallopt(M_ARENA_MAX, 1) == 1 && mallopt(M_MMAP_THRESHOLD, MappedBlockBytes) == 1;
}();

std::string envOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return (value && *value) ? std::string(value) : fallback;
}

// mkdir -p; true when the folder exists afterwards.
bool makeFolders(const std::string& path) {
  if (path.empty()) return false;
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  return true;
}

// Everything in this folder is read by the library as its own configuration
// (a delegates.xml there would name the commands it runs), so it must be
// the user's alone: a real folder, not a link, owned by us, writable by
// nobody else.
bool isPrivateFolder(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 022) == 0;
}

bool sameFileText(const std::string& path, const std::string& text) {
  // Only a regular file is read: a FIFO in its place must not hold the start.
  if (!fileExists(path)) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::string existing;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) existing.append(buffer, n);
  std::fclose(file);
  return existing == text;
}

// Written through a temporary file and a rename, so that a second instance
// starting at the same time never reads half a policy.
bool writeFileAtomically(const std::string& path, const std::string& text) {
  if (sameFileText(path, text)) return true;
  std::string error;
  return replaceFileWith(path, text, 0644, error);
}

std::string systemConfigFolder() {
  std::string folder = MAGICKCORE_CONFIGURE_PATH;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string withoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::vector<std::string> splitPathList(const std::string& list) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string item = withoutTrailingSlash(list.substr(start, end - start));
    if (!item.empty()) items.push_back(item);
    start = end + 1;
  }
  return items;
}

}  // namespace

std::string configurePathWithOwnFolder(const std::string& folder, const std::string& existing) {
  std::vector<std::string> items{withoutTrailingSlash(folder)};
  for (const std::string& item : splitPathList(existing)) items.push_back(item);
  items.push_back(systemConfigFolder());
  std::vector<std::string> kept;
  std::string path;
  for (const std::string& item : items) {
    if (std::find(kept.begin(), kept.end(), item) != kept.end()) continue;
    kept.push_back(item);
    path += (path.empty() ? "" : ":") + item;
  }
  return path;
}

namespace {

void prependConfigurePath(const std::string& folder) {
  std::string path = configurePathWithOwnFolder(folder, envOr("MAGICK_CONFIGURE_PATH", ""));
  ::setenv("MAGICK_CONFIGURE_PATH", path.c_str(), 1);
}

}  // namespace

std::string magickConfigFolder() {
  std::string configDir = envOr("PELORIN_GIF_CONFIG_DIR", "");
  if (!configDir.empty()) return configDir + "/magick";
  std::string cache = envOr("XDG_CACHE_HOME", "");
  if (cache.empty()) {
    std::string home = envOr("HOME", "");
    if (home.empty()) {
      const passwd* user = ::getpwuid(::geteuid());
      if (user && user->pw_dir) home = user->pw_dir;
    }
    if (home.empty()) return "";
    cache = home + "/.cache";
  }
  return cache + "/PelorinGIF/magick";
}

// The system policy (memory 256 MiB, map 512 MiB, disk 1 GiB, area 128 MP)
// makes the pixel cache run out after about 350 frames of 800 x 600: one such
// frame is 3.7 MiB at 16 bits a channel, so 1900 of them are 7 GiB, and the
// layer optimisation holds a second list. Held in memory, such an export
// grew to 12 GiB resident. So: a quarter of the machine's memory on the
// heap, at least 768 MiB and at most 1.25 GiB, as much again as file-backed
// mappings, and the rest in cache files in the temporary folder (read and
// written, not mapped, so they do not count against the process), up to the
// disk limit below. That keeps a 1900-frame export under 4 GiB resident,
// while exports of a few hundred small frames stay in memory. One image may
// be 64K pixels wide or high, and up to 1 GP before it is cached on disk. A
// list may hold far more frames than a project can (a GIF being imported can
// be longer). The library keeps the first value it finds for each resource,
// and this file comes first on its path.
uint64_t policyMemoryBytes(uint64_t physicalBytes) {
  constexpr uint64_t MiB = 1024ull * 1024ull;
  return std::clamp<uint64_t>(physicalBytes / 4, 768 * MiB, 1280 * MiB);
}

uint64_t policyDiskBytes(uint64_t freeBytes) {
  constexpr uint64_t GiB = 1024ull * 1024ull * 1024ull;
  // Whole GiB, so the policy file changes only when the free space does.
  return std::clamp<uint64_t>(freeBytes / 2 / GiB * GiB, 1 * GiB, 128 * GiB);
}

std::string magickTemporaryFolder() {
  return envOr("MAGICK_TEMPORARY_PATH", envOr("TMPDIR", "/tmp"));
}

uint64_t temporaryFolderFreeBytes() {
  std::string folder = magickTemporaryFolder();
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return 0;
  return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

std::string magickPolicyText(uint64_t memoryBytes, uint64_t diskBytes) {
  const uint64_t memoryMiB = memoryBytes / (1024ull * 1024ull);
  const uint64_t diskMiB = diskBytes / (1024ull * 1024ull);
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE policymap [
  <!ELEMENT policymap (policy)*>
  <!ATTLIST policymap xmlns CDATA #FIXED ''>
  <!ELEMENT policy EMPTY>
  <!ATTLIST policy xmlns CDATA #FIXED '' domain NMTOKEN #REQUIRED
    name NMTOKEN #IMPLIED pattern CDATA #IMPLIED rights NMTOKEN #IMPLIED
    stealth NMTOKEN #IMPLIED value CDATA #IMPLIED>
]>
<!-- PelorinGIF: resource limits that let an export of 1900 frames finish. -->
<policymap>
  <policy domain="resource" name="memory" value=")" +
         std::to_string(memoryMiB) + R"(MiB"/>
  <policy domain="resource" name="map" value=")" +
         std::to_string(memoryMiB) + R"(MiB"/>
  <policy domain="resource" name="disk" value=")" +
         std::to_string(diskMiB) + R"(MiB"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
  <policy domain="resource" name="list-length" value="100000"/>
  <!-- Only the program's own formats are decoded or encoded, a name is never
       a list of files, and no external helper is ever started. -->
  <policy domain="delegate" rights="none" pattern="*"/>
  <policy domain="path" rights="none" pattern="@*"/>
  <policy domain="coder" rights="none" pattern="*"/>
  <policy domain="coder" rights="read|write" pattern="{)" +
         std::string(AllowedImageCoders) + R"(}"/>
</policymap>
)";
}

uint64_t physicalMemoryBytes() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

bool prepareMagickConfigFolder(const std::string& folder) {
  std::string policy = magickPolicyText(policyMemoryBytes(physicalMemoryBytes()),
                                        policyDiskBytes(temporaryFolderFreeBytes()));
  return makeFolders(folder) && isPrivateFolder(folder) &&
         writeFileAtomically(folder + "/policy.xml", policy);
}

void startMagick() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::string folder = magickConfigFolder();
    // Without a writable folder the library still starts, on the system's
    // own policy.
    if (prepareMagickConfigFolder(folder)) prependConfigurePath(folder);
    MagickWandGenesis();
    // The library fills its delegate table on first use; fill it now, before
    // frames are read on several threads at once.
    ExceptionInfo* exception = AcquireExceptionInfo();
    GetDelegateInfo("*", "*", exception);
    DestroyExceptionInfo(exception);
  });
}
