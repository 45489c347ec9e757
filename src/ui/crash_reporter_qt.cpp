/*
 * Recognises the reporter's command line, then sends the report and shows the crash message, with
 * or without a display.
 */
#include "ui/crash_reporter_qt.h"

#include <QApplication>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "net/crash_report.h"
#include "ui/gui_services_qt.h"

bool isCrashReporterCommandLine(int argc, char** argv) {
  // Five counts the program name, the mode word and its three values.
  return argc == 5 && std::strcmp(argv[1], CrashReporterMode) == 0;
}

int runWindowCrashReporter(int& argc, char** argv, bool haveDisplay) {
  std::optional<CrashDetails> crash =
      takeCrashReporterArgs(std::vector<std::string>(argv + 2, argv + argc));
  if (!crash) return 2;
  // The report goes first: a display that turns out unusable must not lose it.
  sendCrashReport(*crash);
  if (!haveDisplay) {
    showCrashMessageAndPage(*crash);
    return 0;
  }
  // Qt's application object must exist before any window opens.
  QApplication app(argc, argv);
  GuiServices services;
  showCrashMessageAndPage(*crash);
  return 0;
}
