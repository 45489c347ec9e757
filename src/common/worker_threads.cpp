#include "common/worker_threads.h"

#include <cstdlib>
#include <thread>

int workerThreadCount(unsigned hardwareThreads, const char* cap) {
  int count = hardwareThreads > 0 ? static_cast<int>(hardwareThreads) : 1;
  if (cap && *cap) {
    char* end = nullptr;
    const long limit = std::strtol(cap, &end, 10);
    if (end && *end == '\0' && limit > 0 && limit < count) count = static_cast<int>(limit);
  }
  return count;
}

int workerThreadCount() {
  return workerThreadCount(std::thread::hardware_concurrency(), std::getenv("PELORIN_GIF_THREADS"));
}
