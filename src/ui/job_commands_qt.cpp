/*
 * Connects the window's commands to the export, import, transition and logo code.
 * installJobCommands() has to run first, since it creates the progress dialog that the exports
 * look up by name. Exports stop early without frames and build a context from the window's editor
 * state; GIF import and adding transitions go through runWindowJob(), while video import reaches
 * the frames through callbacks given to its dialog. Commands that change the frame list then
 * refresh the selection controls.
 */
#include "ui/job_commands_qt.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>

#include "app/margin_dialog.h"
#include "common/command_ids.h"
#include "common/services.h"
#include "common/translation.h"
#include "import/gif_import.h"
#include "import/import_routing.h"
#include "import/video_import_dialog.h"
#include "platform/file_dialogs.h"
#include "project/transitions.h"
#include "render/font_table.h"
#include "render/logo_choice.h"
#include "render/prepare_output.h"
#include "render/progress_dialog.h"
#include "ui/background_job_qt.h"
#include "ui/edit_history_qt.h"
#include "ui/export_command.h"
#include "ui/main_window.h"

namespace {

// The only link between installJobCommands(), which sets this name, and progressDialogOf(), which
// searches for it.
const char* const ProgressDialogName = "progressDialog";

// The status bar follows the rows by itself; the selection may have moved.
void refreshAfterListChange(MainWindow& window) { window.refreshSelectionControls(); }

ExportCommandContext exportContext(MainWindow& window) {
  EditorContext& context = window.context();
  // The caption group fills the fonts; a window without it looks them up.
  if (context.fonts.entries.empty()) context.fonts = buildFontFileTable();
  // Used without a null check, so an export needs installJobCommands() to have run on this window.
  ProgressDialog* progress = progressDialogOf(window);
  return {context.settings(), context.output(), context.frames(), context.fonts,
          progress->runner()};
}

// Puts the focus on "选择..." after a logo check refused the output.
void focusLogoChooserAfter(MainWindow& window, PrepareResult result) {
  if (focusesLogoChooser(result))
    if (QWidget* chooser = window.control(cmd::LogoChoose)) chooser->setFocus();
}

// Besides giving the verdict this may move the keyboard focus to the logo button, so call it only
// as part of a user's command.
bool prepared(MainWindow& window) {
  const PrepareResult result = prepareOutput(window.context().output(), window.context().frames());
  focusLogoChooserAfter(window, result);
  return result == PrepareResult::Ready;
}

std::vector<FileFilter> importFilters() {
  return {{tx("媒体文件(*.GIF;*.MP4;*.MOV;*.FLV;*.MKV;*.WMV;*.AVI;*.3GP)"),
           "*.gif;*.mp4;*.mov;*.flv;*.mkv;*.wmv;*.avi;*.3gp"},
          {tx("GIF图片 (*.GIF)"), "*.gif"},
          {tx("视频文件 (*.MP4;*.MOV;*.FLV;*.MKV;*.WMV;*.AVI;*.3GP)"),
           "*.mp4;*.mov;*.flv;*.mkv;*.wmv;*.avi;*.3gp"}};
}

}  // namespace

ProgressDialog* progressDialogOf(MainWindow& window) {
  // Gives null when the window has no such dialog yet.
  return window.findChild<ProgressDialog*>(ProgressDialogName);
}

void exportGifCommand(MainWindow& window) {
  // The empty test comes first, so prepareOutput() is not run for a list without frames.
  if (window.context().frames().empty() || !prepared(window)) return;
  ExportCommandContext context = exportContext(window);
  startGifExport(context);
}

void exportMp4Command(MainWindow& window) {
  if (window.context().frames().empty()) return;
  ExportCommandContext context = exportContext(window);
  // startMp4Export() reports a prepare result of its own, so prepared() is not called before it;
  // the result is used just to place the focus.
  focusLogoChooserAfter(window, startMp4Export(context).prepared);
}

void importGifFile(MainWindow& window, int index, const std::string& path) {
  EditorContext& context = window.context();
  recordEdit(window, EditKind::Import, [&] {
    // The job holds index and path by reference, so it relies on runWindowJob() returning only
    // after the job has ended. The refresh that follows needs the same, or it would read a list
    // still being filled.
    runWindowJob(window, [&context, index, &path] {
      AddContext add = context.addContext();
      importGifFrames(add, index, path);
    });
    refreshAfterListChange(window);
  });
}

void importVideoFile(MainWindow& window, const std::string& path) {
  EditorContext& context = window.context();
  // The dialog is given these callbacks instead of the editor's types: it can count frames, add
  // one with its delay and have the shown count refreshed. They refer to the window and its
  // context, which have to outlive the dialog call.
  ImportTarget target;
  target.frameCount = [&context] { return context.frames().count(); };
  target.addFrame = [&context](const std::string& frame, float delay) {
    AddContext add = context.addContext();
    return addImageFile(add, -1, frame, delay);
  };
  target.refresh = [&window] { window.refreshFrameCount(); };
  // The dialog opens inside the recorded edit, so the frames it adds while open belong to that
  // edit.
  recordEdit(window, EditKind::Import, [&] {
    openVideoImportDialog(&window, path, target);
    refreshAfterListChange(window);
  });
}

void importMediaFile(MainWindow& window) {
  std::string path;
  // Without a chosen file nothing is routed and the list stays as it is.
  if (!chooseOpenFile(tx("导入文件"), importFilters(), window.context().settings().importFolder, path))
    return;
  switch (routeImportFile(path)) {
    case ImportRoute::GifImport: importGifFile(window, -1, path); break;
    case ImportRoute::VideoImport: importVideoFile(window, path); break;
    default: break;  // the file-type message has been shown
  }
}

void addTransitionsCommand(MainWindow& window, int frameCount) {
  EditorContext& context = window.context();
  // Copies, taken before the job starts: adding transitions inserts rows, and the job has to work
  // from the selection as it was when the command was given.
  const std::vector<int> rows = window.selection().selected;
  const std::string background = context.output().backgroundColour;
  runWindowJob(window, [&context, frameCount, &rows, &background] {
    AddContext add = context.addContext();
    addTransitions(add, frameCount, rows, background);
  });
  refreshAfterListChange(window);
}

void removeTransitionsCommand(MainWindow& window) {
  // Runs directly on the calling thread, without a job or progress display.
  removeAllTransitions(window.context().frames());
  refreshAfterListChange(window);
}

void chooseLogoFile(MainWindow& window) {
  std::string path;
  const std::vector<FileFilter> filters = {{tx("PNG图片 (*.PNG)"), "*.png"},
                                           {tx("JPG图片 (*.JPG)"), "*.jpg;*.jpeg"}};
  // Cancelling keeps the current logo, in contrast to a refused file, which clears it below.
  if (!chooseOpenFile(tx("选择图片"), filters, window.context().settings().logoFolder, path)) return;
  auto* field = qobject_cast<QLineEdit*>(window.control(cmd::LogoPath));
  // The output setting and the visible field change together in both branches, so the field shows
  // the path the output will use. The field may be missing, in which case the setting alone
  // changes.
  if (checkLogoFile(path) == LogoCheck::Accepted) {
    window.context().output().logoPath = path;
    if (field) field->setText(QString::fromStdString(path));
    return;
  }
  window.context().output().logoPath.clear();
  if (field) field->clear();
  if (QWidget* chooser = window.control(cmd::LogoChoose)) chooser->setFocus();
}

void installJobCommands(MainWindow& window) {
  // The window is the dialog's parent and so deletes it. The callback passes the running state on
  // to the window.
  auto* progress = new ProgressDialog(&window, [&window](bool running) {
    window.setJobRunning(running);
  });
  progress->setObjectName(ProgressDialogName);
  window.setCommandHandler(cmd::ExportGif, [&window] { exportGifCommand(window); });
  window.setCommandHandler(cmd::ExportGifButton, [&window] { exportGifCommand(window); });
  window.setCommandHandler(cmd::ExportMp4, [&window] { exportMp4Command(window); });
  window.setCommandHandler(cmd::ImportFile, [&window] { importMediaFile(window); });
  // Relies on the nine command ids being consecutive: n = 3 registers AddTransitions1 + 2 and adds
  // 3 frames. n is captured by value, since the handler runs long after the loop.
  for (int n = 1; n <= 9; ++n)
    window.setCommandHandler(cmd::AddTransitions1 + n - 1,
                             [&window, n] { addTransitionsCommand(window, n); });
  window.setCommandHandler(cmd::RemoveTransitions, [&window] { removeTransitionsCommand(window); });
  window.setCommandHandler(cmd::CaptionMargins,
                           [&window] { editMargins(&window, window.context().output()); });
  window.setCommandHandler(cmd::LogoChoose, [&window] { chooseLogoFile(window); });
  // Lets other code holding the window start a video import without including this module.
  window.openVideoImport = [&window](const std::string& path) { importVideoFile(window, path); };
  window.setCommandHandler(cmd::LogoHelp, [] {
    showMessage(tx(LogoHelpText), tx(LogoHelpTitle), MessageIcon::Information);
  });
}
