// The readers under test take a path: each input is written to one private
// file on a memory-backed folder first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

inline const std::string& fuzzInputPath() {
  static const std::string path = [] {
    const char* shm = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(shm) + "/pelorin-fuzz-" + std::to_string(getpid()) + ".bin";
  }();
  return path;
}

inline const std::string& writeFuzzInput(const uint8_t* data, size_t size) {
  const std::string& path = fuzzInputPath();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  return path;
}
