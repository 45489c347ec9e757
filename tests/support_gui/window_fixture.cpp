/*
 * Builds a working main window around an isolated user and lets a test play the person in front of
 * it. Commands run through the window; file dialogs take their answers from queues, and message
 * boxes are recorded and answered with one stored value. The window, the services and the dialog
 * hook refer to each other, so the constructor sets them up in a fixed order and the destructor
 * takes the hook away first. The reading helpers return plain strings for comparison.
 */
#include "support_gui/window_fixture.h"

#include <QApplication>
#include <QLabel>

#include "app/settings.h"
#include "platform/file_helpers.h"
#include "render/output_settings.h"
#include "support/image_fixtures.h"
#include "ui/delay_menu_window.h"
#include "ui/edit_history_qt.h"
#include "ui/escape_routing_qt.h"
#include "ui/frame_commands_qt.h"
#include "ui/frame_list_model_qt.h"
#include "ui/gui_services_qt.h"
#include "ui/info_window.h"
#include "ui/job_commands_qt.h"
#include "ui/key_routing_qt.h"
#include "ui/main_window.h"
#include "ui/panels_window.h"
#include "ui/preview_command_qt.h"
#include "ui/settings_menu_window.h"
#include "ui/shell_commands_qt.h"

bool ScriptedFileDialogs::askSaveFile(const FileDialogRequest& request, std::string& path,
                                      int& filterIndex) {
  // Recorded before the queue is checked, so a cancelled dialog leaves its request behind too.
  requests.push_back(request);
  if (saveFileAnswers.empty()) return false;
  path = saveFileAnswers.front();
  saveFileAnswers.pop_front();
  // The proposed filter stands unless a filter answer is queued; the two queues are consumed
  // independently.
  filterIndex = request.filterIndex;
  if (!saveFilterAnswers.empty()) {
    filterIndex = saveFilterAnswers.front();
    saveFilterAnswers.pop_front();
  }
  return true;
}

bool ScriptedFileDialogs::askOpenFile(const FileDialogRequest& request, std::string& path) {
  requests.push_back(request);
  if (openFileAnswers.empty()) return false;
  path = openFileAnswers.front();
  openFileAnswers.pop_front();
  return true;
}

bool ScriptedFileDialogs::askOpenFiles(const FileDialogRequest& request, std::string& folder,
                                       std::vector<std::string>& names) {
  requests.push_back(request);
  if (openFilesAnswers.empty()) return false;
  folder = openFilesAnswers.front().folder;
  names = openFilesAnswers.front().names;
  openFilesAnswers.pop_front();
  return true;
}

WindowFixture::WindowFixture() {
  // The user member is already constructed when this body starts, so everything below runs with
  // the isolated environment variables in place.
  startMagickForTests();
  folder = user.root / "files";
  makeFolder(folder);
  record.paths.executableFolder = user.root / "program";
  record.paths.programFolder = record.paths.executableFolder;
  record.paths.workFolder = user.root / "program/temp";
  record.paths.desktopFolder = user.home;
  makeFolder(record.paths.executableFolder);
  makeFolder(record.paths.workFolder);
  appPaths() = record.paths;
  loadSettings(record.settings, record.output);
  record.sizePresetList = sizePresetList();

  services = std::make_unique<GuiServices>();
  services->setMessageHandler([this](const MessageRequest& request) {
    messages.push_back(request);
    // Read at the time of the call, so a test can change answer between two message boxes.
    return answer;
  });
  setFileDialogs(&dialogs);
  window = std::make_unique<MainWindow>(record);
  services->setWindow(window.get());
  keys = new KeyRouter(*window);
  keys->escapeRoute = [](QWidget* focus) { routeEscape(focus); };
  installFrameCommands(*window);
  installShellCommands(*window);
  installJobCommands(*window);
  installPreviewCommand(*window);
  installPanels(*window);
  installDelayMenus(*window);
  installSettingsMenu(*window);
  installEditHistory(*window);
  // Exit requests are only counted, which keeps the test program running and lets a test check
  // them.
  window->onExit = [this] { ++exitCalls; };
  window->show();
  // Handles the events queued by show, so a test does not start with them still pending.
  QApplication::processEvents();
}

WindowFixture::~WindowFixture() {
  // dialogs is a member of this fixture, so the global pointer to it must be cleared before it
  // goes away.
  setFileDialogs(nullptr);
  // The window goes before the services, which therefore still exist while it is being destroyed.
  window.reset();
  services.reset();
}

std::vector<std::string> WindowFixture::rowLabels() const {
  std::vector<std::string> labels;
  // Labels come from the model, whereas framePaths reads the record; comparing both shows whether
  // the display follows the data.
  FrameListModel* model = window->frameListModel();
  for (int row = 0; row < model->rowCount(); ++row)
    labels.push_back(model->index(row).data(Qt::DisplayRole).toString().toStdString());
  return labels;
}

std::vector<std::string> WindowFixture::framePaths() const {
  std::vector<std::string> paths;
  for (const auto& entry : record.frames) paths.push_back(entry->sourcePath);
  return paths;
}

std::string WindowFixture::status(int part) const {
  return window->statusText(part).toStdString();
}

std::string WindowFixture::registryText() const {
  return readText(user.settingsFolder + "/registry.reg");
}

std::string WindowFixture::infoText() const {
  return window->infoWindow()->text().toStdString();
}

// Queues the answer before running the command, because the dialog is answered during runCommand.
// All paths should share one folder: a selection holds a single folder, and the last path's folder
// wins.
void WindowFixture::addThroughDialog(const std::vector<std::string>& paths, int command) {
  ScriptedFileDialogs::Selection selection;
  for (const std::string& path : paths) {
    selection.folder = folderPart(path);
    selection.names.push_back(fileNamePart(path));
  }
  dialogs.openFilesAnswers.push_back(selection);
  window->runCommand(command);
}

void WindowFixture::select(const std::vector<int>& rows, int focused) {
  FrameSelection selection;
  selection.selected = rows;
  // Without an explicit focus the first listed row gets it: {2, 5} focuses row 2, and an empty
  // selection gives -1.
  selection.focused = focused >= 0 ? focused : (rows.empty() ? -1 : rows.front());
  window->setSelection(selection);
}

std::string makePhoto(const std::string& folder, const std::string& name, int width, int height) {
  std::string path = folder + "/" + name;
  runConvert("-size " + std::to_string(width) + "x" + std::to_string(height) +
             " gradient:'#3a6ea5-#f2c14e' -attenuate 0.3 +noise Gaussian -quality 85 '" + path + "'");
  return path;
}
