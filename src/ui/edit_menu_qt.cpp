/*
 * Builds the sub-menu that edits the frame list and runs its commands. Most handlers compute a
 * FrameOpResult and give it to applyFrameOpResult, which moves the selection and refreshes the
 * window; yoyo refreshes the controls itself, and crop is left to cropCommand. Two commands ask
 * for a number first, and cancelling that question leaves the list as it was.
 */
#include "ui/edit_menu_qt.h"

#include <QInputDialog>
#include <QMenu>

#include "common/command_ids.h"
#include "common/translation.h"
#include "image/picture_difference.h"
#include "project/add_images.h"
#include "project/frame_edits.h"
#include "ui/background_job_qt.h"
#include "ui/crop_dialog.h"
#include "ui/frame_commands_qt.h"
#include "ui/main_window.h"

namespace {
// Ties installEditMenu, which gives the menu this object name, to editSubMenu, which searches for
// it.
const char* const EditMenuName = "editSubMenu";

void addEntry(MainWindow& window, QMenu* menu, int id, const char* text) {
  QAction* entry = window.action(id);
  entry->setText(QString::fromUtf8(text));
  menu->addAction(entry);
}

// Sets which entries can be used for the present number of frames. Reversing, merging and thinning
// need a pair of frames, cropping needs one, and yoyo depends on whether it would add anything.
void updateEntries(MainWindow& window) {
  const int count = window.context().frames().count();
  window.action(cmd::ReverseFrames)->setEnabled(count >= 2);
  window.action(cmd::YoyoFrames)->setEnabled(yoyoAddedCount(count) > 0);
  window.action(cmd::RemoveDuplicateFrames)->setEnabled(count >= 2);
  window.action(cmd::ReduceFrameRate)->setEnabled(count >= 2);
  window.action(cmd::CropFrames)->setEnabled(count >= 1);
}
}  // namespace

// The search goes through the window's descendants and gives null until installEditMenu has run.
QMenu* editSubMenu(MainWindow& window) {
  return window.findChild<QMenu*>(EditMenuName);
}

void reverseCommand(MainWindow& window) {
  applyFrameOpResult(window, reverseFrames(window.context().frames(), window.selection()));
}

void yoyoCommand(MainWindow& window) {
  FrameList& frames = window.context().frames();
  // Tested here as well, since updateEntries runs only when the pop-up menu opens.
  if (yoyoAddedCount(frames.count()) == 0) return;
  // A false result is reported as the frame limit, and the controls are not refreshed.
  if (!yoyoFrames(frames)) {
    showFrameLimitWarning();
    return;
  }
  window.refreshSelectionControls();
}

void removeDuplicatesCommand(MainWindow& window) {
  bool ok = false;
  const double percent = QInputDialog::getDouble(
      &window, QString::fromUtf8(tx("删除重复帧")), QString::fromUtf8(tx("相邻图片相差小于（%）时合并为一张:")), 1.0,
      0.0, 50.0, 1, &ok);
  if (!ok) return;
  FrameList& frames = window.context().frames();
  std::vector<int> kept;
  // The pictures are read and compared off the user-interface thread.
  runWindowJob(window, [&] {
    // The dialog works in percent and the comparison in fractions: the preset 1.0 becomes 0.01,
    // and the upper limit 50.0 becomes 0.5.
    kept = distinctFrameRows(frames.count(), percent / 100.0, [&frames](int a, int b) {
      return pictureDifference(frames.at(a)->sourcePath, frames.at(b)->sourcePath);
    });
  });
  applyFrameOpResult(window, keepFrameRows(frames, kept));
}

void reduceFrameRateCommand(MainWindow& window) {
  bool ok = false;
  // The preset and the minimum are both 2, because 1 would keep every picture. With 2, a list of
  // 10 frames is left with 5.
  const int n = QInputDialog::getInt(&window, QString::fromUtf8(tx("降低帧率")),
                                     QString::fromUtf8(tx("每几张图片保留一张:")), 2, 2, 100, 1, &ok);
  if (!ok) return;
  FrameList& frames = window.context().frames();
  applyFrameOpResult(window, keepFrameRows(frames, everyNthRow(frames.count(), n)));
}

void installEditMenu(MainWindow& window) {
  QMenu* menu = window.frameListMenu()->addMenu(QString::fromUtf8(tx("编辑")));
  menu->setObjectName(EditMenuName);
  addEntry(window, menu, cmd::ReverseFrames, tx("倒序"));
  addEntry(window, menu, cmd::YoyoFrames, tx("往返（倒序接在后面）"));
  menu->addSeparator();
  addEntry(window, menu, cmd::RemoveDuplicateFrames, tx("删除重复帧..."));
  addEntry(window, menu, cmd::ReduceFrameRate, tx("降低帧率..."));
  menu->addSeparator();
  addEntry(window, menu, cmd::CropFrames, tx("裁剪..."));
  // Connected to the parent pop-up menu, so the entries are already up to date when the sub-menu
  // unfolds.
  QObject::connect(window.frameListMenu(), &QMenu::aboutToShow, menu,
                   [&window] { updateEntries(window); });
  window.setCommandHandler(cmd::ReverseFrames, [&window] { reverseCommand(window); });
  window.setCommandHandler(cmd::YoyoFrames, [&window] { yoyoCommand(window); });
  window.setCommandHandler(cmd::RemoveDuplicateFrames,
                           [&window] { removeDuplicatesCommand(window); });
  window.setCommandHandler(cmd::ReduceFrameRate, [&window] { reduceFrameRateCommand(window); });
  window.setCommandHandler(cmd::CropFrames, [&window] { cropCommand(window); });
}
