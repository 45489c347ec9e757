#include "render/magick_environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <wand/MagickWand.h>

namespace {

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
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool sameFileText(const std::string& path, const std::string& text) {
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
  std::string temporary = path + ".tmp." + std::to_string(::getpid());
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = (std::fflush(file) == 0) && ok;
  ok = (std::fclose(file) == 0) && ok;
  if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  std::remove(temporary.c_str());
  return false;
}

std::string systemConfigFolder() {
  std::string folder = MAGICKCORE_CONFIGURE_PATH;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool pathListHas(const std::string& list, const std::string& folder) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(start, end - start);
    while (item.size() > 1 && item.back() == '/') item.pop_back();
    if (item == folder) return true;
    start = end + 1;
  }
  return false;
}

void prependConfigurePath(const std::string& folder) {
  std::string existing = envOr("MAGICK_CONFIGURE_PATH", "");
  std::string path = folder;
  if (!existing.empty()) path += ":" + existing;
  std::string system = systemConfigFolder();
  if (!pathListHas(path, system)) path += ":" + system;
  ::setenv("MAGICK_CONFIGURE_PATH", path.c_str(), 1);
}

}  // namespace

std::string magickConfigFolder() {
  std::string configDir = envOr("PELORIN_GIF_CONFIG_DIR", "");
  if (!configDir.empty()) return configDir + "/magick";
  std::string home = envOr("HOME", "/tmp");
  return envOr("XDG_CACHE_HOME", home + "/.cache") + "/PelorinGIF/magick";
}

// The system policy (memory 256 MiB, map 512 MiB, disk 1 GiB, area 128 MP)
// makes the pixel cache run out long before 1900 frames: one 800 x 600 frame
// is 3.7 MiB at 16 bits a channel, so an export holds about 7 GiB of frames,
// twice that while the layers are optimised. The limits below keep the first
// 4 GiB on the heap and 8 GiB mapped, and let the rest spill to cache files in
// the temporary folder (up to 128 GiB, in practice bounded by free space).
// One image may be 64K pixels wide or high and up to 1 GP before it is cached
// on disk; a list may hold far more frames than the 1900 a project can have
// (a GIF being imported can be longer). The library only keeps the first
// value it finds for a resource, and this file comes first on the path.
std::string magickPolicyText() {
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
  <policy domain="resource" name="memory" value="4GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="disk" value="128GiB"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
  <policy domain="resource" name="list-length" value="100000"/>
</policymap>
)";
}

void startMagick() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::string folder = magickConfigFolder();
    // Without a writable folder the library still starts, on the system's
    // own policy.
    if (makeFolders(folder) && writeFileAtomically(folder + "/policy.xml", magickPolicyText()))
      prependConfigurePath(folder);
    MagickWandGenesis();
  });
}
