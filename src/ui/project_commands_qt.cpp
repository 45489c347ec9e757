/*
 * Connects the save and open commands with the project file code. Saving asks for a path and
 * writes the frames together with the output panel's choices. Opening keeps a fixed order: offer
 * to save, read the file, and only when that succeeds replace the frames, the panel and the
 * selection. Opening and exiting share offerSave, whose false stops whatever was about to discard
 * the frames.
 */
#include "ui/project_commands_qt.h"

#include <QComboBox>
#include <QMenu>
#include <QSignalBlocker>

#include "app/project_session.h"
#include "common/command_ids.h"
#include "common/translation.h"
#include "platform/file_dialogs.h"
#include "project/frame_ops.h"
#include "project/frame_delay.h"
#include "ui/frame_commands_qt.h"
#include "ui/frame_list_model_qt.h"
#include "ui/main_window.h"
#include "ui/output_group_window.h"

namespace {
const char* const SaveTitle = N_("保存工程");
const char* const OpenTitle = N_("打开工程");

std::vector<FileFilter> projectFilters() { return {{tx("PelorinGIF工程 (*.pgproj)"), "*.pgproj"}}; }

// Where the project dialogs start: the folder last used in this run.
std::string& projectFolder(MainWindow& window) {
  // Returned by reference, so a change made through it lasts for the run; while it is empty the
  // desktop folder is filled in.
  static std::string folder;
  if (folder.empty()) folder = window.context().paths().desktopFolder;
  return folder;
}

// An entry outside the list changes nothing: with 5 items, 0 to 4 are selected while -1 and 5 are
// ignored.
void setEntry(QComboBox* list, int entry) {
  if (list && entry >= 0 && entry < list->count()) list->setCurrentIndex(entry);
}

// The panel's lists show the project's choices (their handlers write the
// same values into the output settings).
void showPanel(MainWindow& window, const ProjectPanel& panel) {
  EditorContext& context = window.context();
  // The output settings are updated even when there is no output group to show them.
  SizeChoice size = applyProjectPanel(panel, context.output(), context.record.sizePresetList,
                                      context.lastSizeEntry);
  auto* group = window.findChild<OutputGroupWindow*>();
  if (!group) return;
  // The new text goes in at the index selected next: with selectEntry 3, the former entry 3 moves
  // to 4.
  if (size.insertedEntry)
    group->sizeList()->insertItem(size.selectEntry, QString::fromStdString(size.insertedText));
  {
    // The size was applied above, so the list only has to show it; no handler may take this for a
    // choice by the user.
    QSignalBlocker quiet(group->sizeList());
    group->sizeList()->setCurrentIndex(size.selectEntry);
  }
  setEntry(group->loopList(), panel.loopEntry);
  setEntry(group->colourList(), panel.colourEntry);
  setEntry(group->uniformityList(), panel.uniformityEntry);
  setEntry(group->ditherList(), panel.ditherEntry);
}
}  // namespace

bool saveProjectFromWindow(MainWindow& window) {
  EditorContext& context = window.context();
  std::string path;
  if (!chooseSaveFile(tx(SaveTitle), projectFilters(), nullptr, "pgproj", projectFolder(window), path))
    return false;
  return saveProject(path, context.frames(), projectPanelOf(context.output(), context.lastSizeEntry),
                     context.paths().workFolder);
}

namespace {
// Before the list's imported frames would be lost: true when it may go on.
bool offerSave(MainWindow& window, const char* question) {
  EditorContext& context = window.context();
  if (!exitNeedsSaveQuestion(context.frames(), context.paths().workFolder)) return true;
  switch (askSaveFirst(question)) {
    case ExitAnswer::DontSave: return true;
    case ExitAnswer::Cancel: return false;
    // A cancelled file dialog or a failed save gives false as well, so the frames are kept.
    case ExitAnswer::Save: return saveProjectFromWindow(window);
  }
  return false;
}
}  // namespace

bool openProjectInWindow(MainWindow& window, const std::string& path) {
  if (window.jobRunning()) return false;
  // The list it replaces may hold imported frames that only a project keeps.
  if (!offerSave(window, tx(SaveBeforeOpenQuestion))) return false;
  OpenedProject project;
  std::string detail;
  // Reads into a local project, so a refusal returns before the list or the panel is touched.
  const ProjectRefusal refusal = readProject(path, project, detail);
  if (refusal != ProjectRefusal::None) {
    showProjectRefusal(refusal, path, detail);
    return false;
  }
  EditorContext& context = window.context();
  // Must come before the project's frames are added, since it empties the whole list.
  if (!context.frames().empty()) applyFrameOpResult(window, removeAllFrames(context.frames()));
  AddContext add = context.addContext();
  addProjectFrames(add, project);
  showPanel(window, project.panel);
  showAnimationLength(context.frames());
  // The old selection belonged to the removed frames; it is cleared before the controls are
  // refreshed from it.
  window.setSelection({});
  window.refreshSelectionControls();
  return true;
}


bool confirmExitFromWindow(MainWindow& window) { return offerSave(window, tx(SaveBeforeExitQuestion)); }

void addProjectMenuEntries(MainWindow& window, QMenu* menu) {
  menu->addSeparator();
  // The entries only run command ids, so the work stays with the handlers in the window's table.
  // id is copied into the lambda because the loop variable is gone when the entry is clicked.
  for (auto [id, text] : {std::pair{cmd::SaveProject, SaveProjectText}, std::pair{cmd::OpenProject, OpenProjectText}}) {
    QAction* entry = menu->addAction(QString::fromUtf8(tx(text)));
    QObject::connect(entry, &QAction::triggered, &window, [&window, id = id] { window.runCommand(id); });
  }
}

void installProjectCommands(MainWindow& window) {
  MainWindow* w = &window;
  window.setCommandHandler(cmd::SaveProject, [w] { saveProjectFromWindow(*w); });
  window.setCommandHandler(cmd::OpenProject, [w] {
    std::string path;
    // The question about saving comes only after a file was chosen; cancelling this dialog leaves
    // everything as it was.
    if (chooseOpenFile(tx(OpenTitle), projectFilters(), projectFolder(*w), path)) openProjectInWindow(*w, path);
  });
  window.confirmExit = [w] { return confirmExitFromWindow(*w); };
}
