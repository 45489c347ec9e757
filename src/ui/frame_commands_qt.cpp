/*
 * Connects the window's commands for adding, removing and moving frames, and its file drops, to
 * the operations on the frame list. Removing and moving compute a FrameOpResult, which
 * applyFrameOpResult turns into selection, scrolling and refreshed controls. Adding runs as a
 * window job on an add context and then refreshes the controls. Command handlers open no history
 * step of their own, as the hook around commands does that; a drop is not a command and brackets
 * itself.
 */
#include "ui/frame_commands_qt.h"

#include <QApplication>

#include "common/command_ids.h"
#include "common/translation.h"
#include "import/gif_import.h"
#include "import/import_routing.h"
#include "platform/file_dialogs.h"
#include "ui/background_job_qt.h"
#include "ui/edit_history_qt.h"
#include "ui/frame_list_model_qt.h"
#include "ui/frame_list_view_qt.h"
#include "ui/main_window.h"

namespace {
std::vector<FileFilter> imageFilters() {
  return {{tx("图片文件(*.JPG;*.GIF;*.PNG;*.BMP;*.TBI)"), "*.JPG;*.JPEG;*.GIF;*.PNG;*.BMP;*.TBI"}};
}

using FrameOp = FrameOpResult (*)(FrameList&, const FrameSelection&);

// The selection is read at the moment the command runs, so the handlers installed below need to
// hold only the window.
void runFrameOp(MainWindow& window, FrameOp op) {
  EditorContext& context = window.context();
  applyFrameOpResult(window, op(context.frames(), window.selection()));
}

// After an add: the controls that follow the selection (the status bar
// follows the rows by itself).
void refreshAfterAdd(MainWindow& window) { window.refreshSelectionControls(); }
}  // namespace

void applyFrameOpResult(MainWindow& window, const FrameOpResult& result) {
  EditorContext& context = window.context();
  // Store and model are emptied together, before the selection and scrolling below make the view
  // show rows again. Clearing one alone would leave the two disagreeing about the images.
  if (result.resetThumbnailCounter) {
    context.history.clearThumbnails(context.thumbnails);
    window.frameListModel()->clearThumbnails();
  }
  window.setSelection(result.selection);
  // A negative row means there is nothing to scroll to, and the keyboard focus then stays where it
  // is too.
  if (result.scrollTo >= 0) {
    window.frameListView()->scrollTo(window.frameListModel()->index(result.scrollTo));
    window.frameListView()->setFocus();
  }
  window.refreshSelectionControls();
}

void addImagesCommand(MainWindow& window, InsertMode mode) {
  EditorContext& context = window.context();
  std::vector<std::string> paths;
  if (!chooseOpenFiles(tx("选择图片 - 支持多选"), imageFilters(), context.settings().imageFolder, paths))
    return;
  // Taken before the job starts, so the insertion point is the row that was focused when the files
  // were chosen.
  int insertionIndex = focusedSelectedIndex(window.selection());
  AddContext add = context.addContext();
  float delay = context.settings().defaultFrameDelay;
  // The job uses these locals by reference, so runWindowJob must not return before it has ended.
  runWindowJob(window, [&] { addChosenImages(add, paths, mode, insertionIndex, delay); });
  refreshAfterAdd(window);
}

void dropFiles(MainWindow& window, const std::vector<std::string>& paths) {
  window.raise();
  window.activateWindow();
  EditorContext& context = window.context();
  AddContext add = context.addContext();
  float delay = context.settings().defaultFrameDelay;
  EditKind kind = EditKind::Import;
  // Opened before the route is known and closed after the switch. Every route, a refused drop
  // included, must reach the commit, so none may return early.
  context.history.begin(context.frames(), window.selection());
  switch (routeDroppedFiles(paths)) {
    case ImportRoute::GifImport:
      // Only the first path is used on the GIF and video routes, so routeDroppedFiles must not
      // choose them for an empty list.
      runWindowJob(window, [&] { importGifFrames(add, -1, paths.front()); });
      break;
    case ImportRoute::VideoImport:
      // The hook is optional; while it is unset, a dropped video does nothing.
      if (window.openVideoImport) window.openVideoImport(paths.front());
      break;
    case ImportRoute::Refused: break;
    case ImportRoute::AddAsImages:
      // Replaces the Import kind set above, so the step is recorded as an add.
      kind = EditKind::Add;
      runWindowJob(window, [&] { addDroppedFiles(add, paths, delay); });
      break;
  }
  refreshAfterAdd(window);
  context.history.commit(kind, context.frames(), window.selection());
}

void installFrameCommands(MainWindow& window) {
  MainWindow* w = &window;
  window.onFilesDropped = [w](const std::vector<std::string>& paths) { dropFiles(*w, paths); };
  // One handler serves two command ids, and the removal handler below does likewise, so each pair
  // behaves alike.
  auto add = [w] { addImagesCommand(*w, InsertMode::Append); };
  window.setCommandHandler(cmd::AddImages, add);
  window.setCommandHandler(cmd::MenuAddImages, add);
  window.setCommandHandler(cmd::MenuInsertImages,
                           [w] { addImagesCommand(*w, InsertMode::InsertBeforeFocused); });
  auto removeSelected = [w] { runFrameOp(*w, removeSelectedFrames); };
  window.setCommandHandler(cmd::RemoveImages, removeSelected);
  window.setCommandHandler(cmd::MenuRemoveSelected, removeSelected);
  window.setCommandHandler(cmd::RemoveAll, [w] {
    // On an empty list the command stops here, leaving selection, thumbnails and controls
    // untouched.
    if (!w->context().frames().empty())
      applyFrameOpResult(*w, removeAllFrames(w->context().frames()));
  });
  window.setCommandHandler(cmd::RemoveOdd, [w] { runFrameOp(*w, removeOddPositions); });
  window.setCommandHandler(cmd::RemoveEven, [w] { runFrameOp(*w, removeEvenPositions); });
  window.setCommandHandler(cmd::MoveLeft, [w] { runFrameOp(*w, moveSelectedLeft); });
  window.setCommandHandler(cmd::MoveRight, [w] { runFrameOp(*w, moveSelectedRight); });
}
