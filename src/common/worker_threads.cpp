/*
 * Settles a thread count as the smaller of the processors this process may run on and an optional
 * limit from the environment.
 */
#include "common/worker_threads.h"

#include <sched.h>

#include <cstdlib>
#include <thread>

int workerThreadCount(unsigned hardwareThreads, const char* cap) {
  int count = hardwareThreads > 0 ? static_cast<int>(hardwareThreads) : 1;
  if (cap && *cap) {
    char* end = nullptr;
    const long limit = std::strtol(cap, &end, 10);
    // The whole text must be a number: with 8 processors "4" gives 4, while "4x", "0" and "16"
    // leave 8.
    if (end && *end == '\0' && limit > 0 && limit < count) count = static_cast<int>(limit);
  }
  return count;
}

// A process started with fewer processors than the machine has (taskset, a
// container's CPU set) uses only those.
unsigned usableProcessors() {
  unsigned count = std::thread::hardware_concurrency();
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int usable = CPU_COUNT(&allowed);
    // A count of 0 means the library could not tell; the affinity set then decides alone.
    if (usable > 0 && (count == 0 || static_cast<unsigned>(usable) < count))
      count = static_cast<unsigned>(usable);
  }
  return count;
}

int workerThreadCount() {
  return workerThreadCount(usableProcessors(), std::getenv("PELORIN_GIF_THREADS"));
}
