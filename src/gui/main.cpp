// pelorin-gif: the windowed program. Start-up, the main window and its
// parts, the update check, then the event loop until the orderly exit.
// Started by its own crash handler, it is the crash reporter instead.
#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/chinese_fonts.h"
#include "app/language.h"
#include "app/startup.h"
#include "app/window_command_line.h"
#include "common/command_ids.h"
#include "common/text.h"
#include "common/translation.h"
#include "net/error_report.h"
#include "net/http_client.h"
#include "net/update_check.h"
#include "platform/crash_handler.h"
#include "platform/display_check.h"
#include "platform/drop_down_list_qt.h"
#include "platform/folders.h"
#include "platform/open_web_page.h"
#include "ui/crash_reporter_qt.h"
#include "ui/delay_menu_window.h"
#include "ui/edit_history_qt.h"
#include "ui/escape_routing_qt.h"
#include "ui/file_dialogs_qt.h"
#include "ui/frame_commands_qt.h"
#include "ui/gui_services_qt.h"
#include "ui/job_commands_qt.h"
#include "ui/key_routing_qt.h"
#include "ui/main_window.h"
#include "ui/panels_window.h"
#include "ui/preview_command_qt.h"
#include "ui/project_commands_qt.h"
#include "ui/qt_translation_qt.h"
#include "ui/recorder_command_qt.h"
#include "ui/settings_menu_window.h"
#include "ui/shell_commands_qt.h"
#include "ui/single_instance_qt.h"

namespace {
std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::string currentFolder() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? buffer : ".";
}

StartupHooks startupHooks() {
  StartupHooks hooks;
  // The crash reporter is this program in its reporter mode, so that the
  // person sees the crash message in a window.
  hooks.installCrashHandler = [] { installCrashHandler(executablePath(), {CrashReporterMode}); };
  hooks.startNetwork = [] { socket_pool_init(); };
  // The start-up's only report comes from the image library's check, just
  // before the program ends: it is sent before the message, not queued.
  hooks.reportError = [](const std::string& label, const std::string& text) {
    reportErrorNow(label, text);
  };
  hooks.openWebPage = [](const std::string& address) { openWebPage(address); };
  return hooks;
}

// Runs a task from the update check's worker on the user-interface thread.
UiDispatch uiDispatch(QObject* anchor) {
  return [anchor](std::function<void()> task) {
    QMetaObject::invokeMethod(anchor, std::move(task), Qt::BlockingQueuedConnection);
  };
}
}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  const Language language = startInChosenLanguage(executableFolder());
  if (isCrashReporterCommandLine(argc, argv))
    return runWindowCrashReporter(argc, argv, displayProblem().empty());
  const WindowCommandLine line = parseWindowCommandLine(arguments(argc, argv), currentFolder());
  switch (line.action) {
    case WindowCommandLine::Action::Help: std::fputs(windowProgramHelp().c_str(), stdout); return 0;
    case WindowCommandLine::Action::Version: std::fputs(windowProgramVersion().c_str(), stdout); return 0;
    case WindowCommandLine::Action::Refuse:
      std::fprintf(stderr, "pelorin-gif: %s\n", line.error.c_str());
      return 2;
    case WindowCommandLine::Action::Run: break;
  }
  const std::string noDisplay = displayProblem();
  if (!noDisplay.empty()) {
    std::fprintf(stderr, "pelorin-gif: %s",
                 format(tx("no display can be used (%s), so the window cannot open.\n"
                           "Run it on a desktop, or use the command-line tool pelorin-gif-cli instead\n"
                           "(pelorin-gif-cli --help lists its commands).\n"),
                        noDisplay.c_str())
                     .c_str());
    return 1;
  }
  // Qt reads only its own options from the command line; the files are ours.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  installQtTranslation(app, language);
  // Before the first window, so that every drop-down list, made now or
  // later, opens with a click however long its press.
  keepEveryListOpenAfterClick();
  // The program ends through its exit command or the main window's close
  // rules only: a dialog that closes while the main window is hidden (the
  // recorder open, or hidden to the tray) must not end it.
  app.setQuitOnLastWindowClosed(false);
  // A program already open on this desktop takes the files.
  if (handToRunningProgram(line.files)) return 0;
  Q_INIT_RESOURCE(artwork);
  GuiServices services;
  QtFileDialogs dialogs;
  setFileDialogs(&dialogs);

  StartupRecord record = runStartup(startupHooks());
  if (language == Language::Chinese) noticeMissingChineseFont();

  MainWindow window(record);
  services.setWindow(&window);
  dialogs.setOwner(&window);
  KeyRouter keys(window);
  keys.escapeRoute = [](QWidget* focus) { routeEscape(focus); };

  // Each part of the window installs its commands here.
  installFrameCommands(window);
  installShellCommands(window);
  installPanels(window);
  installDelayMenus(window);
  installSettingsMenu(window);
  installJobCommands(window);
  installPreviewCommand(window);
  installRecorderCommand(window, keys);
  installEditHistory(window);
  installProjectCommands(window);

  window.onExit = [&] { app.quit(); };
  showCentred(window);
  listenForLaterStarts(window);
  openFilesInWindow(window, line.files);
  startUpdateCheck(record.output, uiDispatch(&window));
  const int status = app.exec();
  // However the event loop came to its end, the program leaves through its
  // orderly exit (which does nothing when it has already run).
  window.exitApplication();
  return status;
}
