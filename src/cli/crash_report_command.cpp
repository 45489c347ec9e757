// pelorin-gif-cli crash-report: the reporter process the crash handler
// starts; not meant to be typed by a user.
#include "cli/command.h"
#include "net/crash_report.h"

namespace {
int run(const std::vector<std::string>& args) { return runCrashReporter(args); }

const CliCommandRegistration registration({
    "crash-report",
    "  crash-report VENDOR_URL SIGNAL ADDRESS\n"
    "      (started by the crash handler) send the crash report, show the crash\n"
    "      message and open the crash page",
    run,
});
}  // namespace
