/*
 * Keeps the vendor's address as one process-wide string behind a mutex. setVendorUrl stores it,
 * and each address built here starts from a copy taken under that lock, so a thread can go on
 * using its copy while the setting changes. An empty address makes vendorAddress empty too,
 * whatever path was asked for.
 */
#include "net/vendor.h"

#include <charconv>
#include <mutex>

#include "common/text.h"
#include "platform/crash_handler.h"

namespace {
// The project's version number, from the build.
constexpr double ProgramVersion = PELORIN_VERSION;

// Never destroyed: detached report and update threads may read it at exit.
std::mutex& vendorLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::string& vendorText() {
  static std::string* text = new std::string;
  return *text;
}
}  // namespace

std::string programVersionText() {
  char text[32];
  auto [end, error] = std::to_chars(text, text + sizeof text, ProgramVersion,
                                    std::chars_format::fixed, 1);
  return error == std::errc() ? std::string(text, end) : std::string();
}

void setVendorUrl(const std::string& url) {
  // An address made only of slashes ends up empty and so counts as no vendor.
  std::string value = trim(url);
  while (!value.empty() && value.back() == '/') value.pop_back();
  {
    std::lock_guard lock(vendorLock());
    vendorText() = value;
  }
  setCrashReportVendorUrl(value);
}

std::string vendorUrl() {
  std::lock_guard lock(vendorLock());
  return vendorText();
}

std::string vendorAddress(const std::string& pathAndQuery) {
  std::string base = vendorUrl();
  return base.empty() ? std::string() : base + pathAndQuery;
}
