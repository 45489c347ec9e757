// The crash handler: SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT are caught
// on an alternate stack. The handler only does async-signal-safe work: it
// starts a separate reporter process, waits for it, and lets the signal's
// default action end the process. The reporter sends the report, shows the
// message and opens the crash page (net/crash_report.h; the window program
// is its own reporter and shows the message in a window).
#pragma once

#include <string>
#include <vector>

// The reporter is started as
//   reporterExecutable reporterArgs... VENDOR_URL SIGNAL ADDRESS
// with the signal number in decimal and the faulting instruction's address
// in hexadecimal. Everything it needs is prepared here, so the handler
// neither allocates nor formats through the C library.
bool installCrashHandler(const std::string& reporterExecutable,
                         const std::vector<std::string>& reporterArgs);

// The vendor address passed to the reporter; set when the settings load.
void setCrashReportVendorUrl(const std::string& url);
