// The reporter process started by the crash handler: it sends the crash
// report, shows the crash message and opens the vendor's crash page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline const char* const CrashMessage =
    "Reravevodudedovod 已停止工作。\n\n出现了一个问题，导致软件停止工作。请进入软件官网联系客服。";

// "exceptionCode:0x%lx, EIP=0x%p" with the signal number as the code.
std::string crashText(unsigned long code, uintptr_t address);
// The vendor's crash page for this crash; empty without a vendor.
std::string crashPageUrl(unsigned long code, uintptr_t address);

// args: VENDOR_URL SIGNAL ADDRESS, as the crash handler passes them.
// Returns the process exit status (2 for malformed arguments).
int runCrashReporter(const std::vector<std::string>& args);
