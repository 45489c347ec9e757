// The window program's crash reporter. The crash handler of pelorin-gif
// starts the program itself again as
//   pelorin-gif --crash-report VENDOR_URL SIGNAL ADDRESS
// which sends the report, shows the crash message in a window ("错误", error
// icon) and, once the person has closed it, opens the crash page.
#pragma once

// An option word, so that no file given on the command line is taken for it.
inline const char* const CrashReporterMode = "--crash-report";

// The command line is the reporter's (the mode word and its three values).
bool isCrashReporterCommandLine(int argc, char** argv);

// Runs the reporter and returns the process exit status (2 for malformed
// values). Without a display the message goes to standard error instead.
int runWindowCrashReporter(int& argc, char** argv, bool haveDisplay);
