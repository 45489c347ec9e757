// The reporter process started by the crash handler: it sends the crash
// report, shows the crash message and opens the vendor's crash page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "common/translation.h"

inline const char* const CrashMessage =
    N_("Reravevodudedovod 已停止工作。\n\n出现了一个问题，导致软件停止工作。请进入软件官网联系客服。");

// "exceptionCode:0x%lx, EIP=0x%p" with the signal number as the code.
std::string crashText(unsigned long code, uintptr_t address);
// The vendor's crash page for this crash; empty without a vendor.
std::string crashPageUrl(unsigned long code, uintptr_t address);

// One crash as the crash handler hands it to the reporter.
struct CrashDetails {
  unsigned long code = 0;  // the signal number
  uintptr_t address = 0;   // the faulting instruction
};

// args: VENDOR_URL SIGNAL ADDRESS, as the crash handler passes them. Sets
// the vendor address; nothing for malformed arguments.
std::optional<CrashDetails> takeCrashReporterArgs(const std::vector<std::string>& args);
// Sends the "AppCrash" report and returns when the exchange ends.
void sendCrashReport(const CrashDetails& crash);
// Shows the crash message through the message service, then opens the
// crash page and waits for the opener.
void showCrashMessageAndPage(const CrashDetails& crash);

// The three steps in order, the message going to the services in place.
// Returns the process exit status (2 for malformed arguments).
int runCrashReporter(const std::vector<std::string>& args);
