// Why a save failed, in words a user can act on: a full disk, the image
// library's cache limit, or a frame that cannot be read, instead of the bare
// name of the library call that gave up.
#pragma once

#include <cstdint>
#include <string>

// What the library's failure of `operation` comes from. `libraryText` is the
// library's exception text ("" when it gave none). The library's severity
// cannot tell: a resource limit has the same number as any error.
// Names the full temporary folder or the cache limit where either is the
// cause; otherwise the library's text, or the operation with the state of
// the temporary folder and the cache when the library said nothing.
std::string libraryFailureCause(const std::string& libraryText, const char* operation);

// The same, decided on given figures (tests): the temporary folder, its free
// bytes, and the cache's disk use and limit in bytes.
struct CacheFigures {
  std::string folder;
  bool freeKnown = false;
  uint64_t freeBytes = 0;
  uint64_t diskUsed = 0;
  uint64_t diskLimit = 0;
  uint64_t memoryLimit = 0;
};
std::string libraryFailureCause(const std::string& libraryText, const char* operation,
                                const CacheFigures& figures);

// A write to `path` that failed with `error` (an errno value): a full disk
// or quota says so in words, anything else gives the system's text.
std::string writeFailureCause(const std::string& path, int error);

// Frame `number` (from 1) of a recording could not be read back.
std::string unreadableFrameText(int number, const std::string& why);

// "1.5 GiB", "300 MiB": a size as a user reads it.
std::string sizeText(uint64_t bytes);
