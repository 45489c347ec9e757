// pelorin-gif-cli crash-report: the reporter process the crash handler
// starts; not meant to be typed by a user.
#include <string>
#include <vector>

#include "cli/command.h"
#include "common/translation.h"
#include "net/crash_report.h"

namespace {
int run(const std::vector<std::string>& args) { return runCrashReporter(args); }

std::string usage() {
  return tx("usage: pelorin-gif-cli crash-report VENDOR_URL SIGNAL ADDRESS\n"
            "\n"
            "Started by the crash handler: sends the crash report, shows the crash\n"
            "message and opens the crash page.\n");
}

// Not listed in the usage: only the crash handler starts it.
const CliCommandRegistration registration({"crash-report", nullptr, usage, run});
}  // namespace
