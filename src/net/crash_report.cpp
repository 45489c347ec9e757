/*
 * Turns a signal number and a faulting address into a report, a message and a web page.
 * runCrashReporter parses the arguments first, because that step also sets the process-wide vendor
 * address that the report and the page link are built from. The report goes out before the message
 * is shown.
 */
#include "net/crash_report.h"

#include <cstdlib>

#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "net/error_report.h"
#include "net/vendor.h"
#include "platform/open_web_page.h"

namespace {
// Pointers print as on the original platform: upper-case hexadecimal, padded
// to the pointer's width.
std::string pointerText(uintptr_t address) {
  // The width is two digits per byte: with 8-byte pointers, 0x4010ab prints as 00000000004010AB.
  return format("%0*llX", static_cast<int>(2 * sizeof(void*)),
                static_cast<unsigned long long>(address));
}

// The whole text must be a number: "11x" is refused because end stops before the terminator. Empty
// text needs its own test, since there strtoull would leave end at the terminator and pass.
bool parseNumber(const std::string& text, int base, unsigned long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtoull(text.c_str(), &end, base);
  return end && *end == '\0';
}
}  // namespace

std::string crashText(unsigned long code, uintptr_t address) {
  return format("exceptionCode:0x%lx, EIP=0x%s", code, pointerText(address).c_str());
}

std::string crashPageUrl(unsigned long code, uintptr_t address) {
  return vendorAddress(format("%s?v=%s&ecode=0x%lx&eip=0x%s&", vendor_paths::CrashPage,
                              programVersionText().c_str(), code, pointerText(address).c_str()));
}

std::optional<CrashDetails> takeCrashReporterArgs(const std::vector<std::string>& args) {
  unsigned long long code = 0, address = 0;
  // The signal is read as decimal, the address as hexadecimal with or without 0x.
  if (args.size() != 3 || !parseNumber(args[1], 10, code) || !parseNumber(args[2], 16, address))
    return std::nullopt;
  // Reached only when both numbers parsed, so malformed arguments leave the vendor address
  // unchanged.
  setVendorUrl(args[0]);
  return CrashDetails{static_cast<unsigned long>(code), static_cast<uintptr_t>(address)};
}

void sendCrashReport(const CrashDetails& crash) {
  reportErrorNow("AppCrash", crashText(crash.code, crash.address));
}

void showCrashMessageAndPage(const CrashDetails& crash) {
  showMessage(tx(CrashMessage), tx(titles::Error), MessageIcon::Error);
  std::string page = crashPageUrl(crash.code, crash.address);
  if (!page.empty()) openWebPage(page, BrowserWait::UntilOpenerEnds);
}

int runCrashReporter(const std::vector<std::string>& args) {
  std::optional<CrashDetails> crash = takeCrashReporterArgs(args);
  if (!crash) return 2;
  sendCrashReport(*crash);
  showCrashMessageAndPage(*crash);
  return 0;
}
