#include "net/vendor.h"

#include <mutex>

#include "common/text.h"
#include "platform/crash_handler.h"

namespace {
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

void setVendorUrl(const std::string& url) {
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
