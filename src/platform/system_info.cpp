/*
 * Describes the machine from what the system reports. getWindowsVersion hands uname's release text
 * to parseKernelRelease, while processorDescription joins uname's machine name, numbers from
 * /proc/cpuinfo and the processor count, with a default for whatever cannot be read.
 */
#include "platform/system_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "common/text.h"

namespace {
// The first value of `key` in /proc/cpuinfo ("cpu family", "model", ...).
unsigned cpuInfoValue(const std::string& key) {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    size_t colon = line.find(':');
    // The whole text before the colon must match, so asking for "model" does not stop at a "model
    // name" line.
    if (colon == std::string::npos || trim(line.substr(0, colon)) != key) continue;
    return static_cast<unsigned>(std::strtoul(line.c_str() + colon + 1, nullptr, 10));
  }
  return 0;
}
}  // namespace

void parseKernelRelease(const std::string& release, unsigned& major, unsigned& minor,
                        unsigned& build) {
  unsigned* parts[] = {&major, &minor, &build};
  // Zeroed first because the parse may return early: "6.1" gives 6, 1, 0.
  for (unsigned* p : parts) *p = 0;
  size_t i = 0;
  for (unsigned* p : parts) {
    if (i >= release.size() || release[i] < '0' || release[i] > '9') return;
    unsigned value = 0;
    // The bound keeps value * 10 + 9 below 1000000000, so it cannot overflow. A longer run of
    // digits stops here, and the missing '.' then ends the parse.
    while (i < release.size() && release[i] >= '0' && release[i] <= '9' && value < 100000000)
      value = value * 10 + static_cast<unsigned>(release[i++] - '0');
    *p = value;
    if (i >= release.size() || release[i] != '.') return;
    ++i;
  }
}

bool getWindowsVersion(unsigned& major, unsigned& minor, unsigned& build) {
  utsname name{};
  if (uname(&name) != 0) {
    major = minor = build = 0;
    return false;
  }
  parseKernelRelease(name.release, major, minor, build);
  return true;
}

std::string processorDescription() {
  utsname name{};
  std::string machine = uname(&name) == 0 ? name.machine : "unknown";
  // Model 158 with stepping 10 gives 40448 | 10 = 40458.
  unsigned revision = (cpuInfoValue("model") << 8) | (cpuInfoValue("stepping") & 0xFF);
  unsigned level = cpuInfoValue("cpu family");
  long count = sysconf(_SC_NPROCESSORS_ONLN);
  return format("%s-%u-%u-%ld", machine.c_str(), revision, level, count < 1 ? 1L : count);
}
