// Undo and redo in the window: through the frame list's pop-up menu and the
// shortcuts, with the selection as it was, and never while a job runs.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

#include "common/command_ids.h"
#include "project/frame_delay.h"
#include "recorder/recorder_host_qt.h"
#include "support/image_fixtures.h"
#include "support_gui/modal_driver.h"
#include "support_gui/window_fixture.h"
#include "ui/frame_list_model_qt.h"
#include "ui/frame_list_view_qt.h"
#include "ui/job_commands_qt.h"
#include "ui/main_window.h"
#include "ui/recorder_command_qt.h"

namespace {
using Strings = std::vector<std::string>;

// Each test starts with four photos added through the file dialog, and that add is already a step
// in the history, so one Ctrl+Z too many empties the list. The tests change the list with
// runCommand, the recorder host or an import, step back and forth by key or menu, and compare
// paths, selection or step names with what stood before.
class EditHistoryWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    startMagickForTests();
    for (int i = 0; i < 4; ++i)
      photos.push_back(makePhoto(f.folder, "photo" + std::to_string(i) + ".jpg", 160, 120));
    f.addThroughDialog(photos, cmd::AddImages);
    // A fatal failure here keeps the test body from running, so the tests can index photos 0 to 3
    // without checking.
    ASSERT_EQ(f.framePaths(), photos);
    f.window->activateWindow();
    // Qt matches window shortcuts only in the active window; without this wait the later key
    // presses could go unanswered.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
  }
  // Sends the context menu event straight to the viewport and takes whatever pop-up is then
  // active, or null when none opened. This relies on the menu being shown without blocking:
  // sendEvent has to return while the menu is still open.
  QMenu* openListMenu() {
    QWidget* viewport = f.window->frameListView()->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(500, 100),
                            viewport->mapToGlobal(QPoint(500, 100)));
    QApplication::sendEvent(viewport, &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
  }
  // The key goes to the window handle, not to a widget, so Qt looks up shortcuts as it does for a
  // real key press.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(f.window->windowHandle(), key, modifiers);
    QApplication::processEvents();
  }
  std::vector<int> selectedRows() { return f.window->selection().selected; }

  WindowFixture f;
  Strings photos;
};
}  // namespace

TEST_F(EditHistoryWindowTest, TheMenuNamesTheStepAndUndoesItWithTheSelection) {
  f.select({1, 2}, 2);
  f.window->runCommand(cmd::RemoveImages);
  ASSERT_EQ(f.framePaths(), (Strings{photos[0], photos[3]}));

  QMenu* menu = openListMenu();
  ASSERT_NE(menu, nullptr);
  // The text must match exactly: the step's name with its count (rows 1 and 2, so 2), then a tab
  // and the shortcut.
  QAction* undo = menuEntry(menu, "撤销 删除 2 张图片\tCtrl+Z");
  ASSERT_NE(undo, nullptr);
  EXPECT_TRUE(undo->isEnabled());
  // Nothing has been undone yet, so the redo entry carries no step name and is disabled.
  QAction* redo = menuEntry(menu, "重做\tCtrl+Y");
  ASSERT_NE(redo, nullptr);
  EXPECT_FALSE(redo->isEnabled());
  chooseMenuEntry(menu, "撤销 删除 2 张图片\tCtrl+Z");
  QApplication::processEvents();
  EXPECT_EQ(f.framePaths(), photos);
  EXPECT_EQ(selectedRows(), (std::vector<int>{1, 2}));
  EXPECT_EQ(f.status(0), "4 张图片");
  // Every row shows its picture again.
  for (int row = 0; row < 4; ++row)
    EXPECT_FALSE(f.window->frameListModel()->index(row).data(Qt::DecorationRole).value<QPixmap>().isNull());

  // The menu is opened again because its redo entry now names the step just undone.
  menu = openListMenu();
  ASSERT_NE(menu, nullptr);
  chooseMenuEntry(menu, "重做 删除 2 张图片\tCtrl+Y");
  QApplication::processEvents();
  EXPECT_EQ(f.framePaths(), (Strings{photos[0], photos[3]}));
}

TEST_F(EditHistoryWindowTest, ShortcutsUndoAndRedoEveryCommand) {
  f.select({0}, 0);
  // The history is now add, move, remove all. Moving row 0 right gives the order 1, 0, 2, 3, which
  // the first undo must bring back.
  f.window->runCommand(cmd::MoveRight);
  f.window->runCommand(cmd::RemoveAll);
  ASSERT_TRUE(f.framePaths().empty());

  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.framePaths(), (Strings{photos[1], photos[0], photos[2], photos[3]}));
  for (int row = 0; row < 4; ++row)
    EXPECT_FALSE(f.window->frameListModel()->index(row).data(Qt::DecorationRole).value<QPixmap>().isNull());
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.framePaths(), photos);
  EXPECT_EQ(selectedRows(), (std::vector<int>{0}));
  press(Qt::Key_Z, Qt::ControlModifier);  // the add
  EXPECT_TRUE(f.framePaths().empty());
  press(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(f.framePaths(), photos);
  // Ctrl+Shift+Z redoes as Ctrl+Y does: after the add, the move comes back.
  press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(f.framePaths(), (Strings{photos[1], photos[0], photos[2], photos[3]}));
}

TEST_F(EditHistoryWindowTest, NothingIsUndoneWhileAJobRuns) {
  const std::string gif = f.folder + "/long.gif";
  // One picture and 29 duplicates make 30 frames, enough work for the timer to fire during the
  // import.
  ASSERT_TRUE(runConvert("-size 160x120 plasma:red-blue -duplicate 29 -delay 5 '" + gif + "'"));
  int sent = 0;
  QTimer keys;
  QObject::connect(&keys, &QTimer::timeout, [&] {
    // Keys are sent only during a job; a Ctrl+Z outside one would really undo the add.
    if (!f.window->jobRunning()) return;
    ++sent;
    QTest::keyClick(f.window->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
  });
  keys.start(20);
  f.window->runCommand(cmd::ImportFile);  // no file chosen: nothing happens
  importGifFile(*f.window, -1, gif);
  keys.stop();
  // Proves that keys did arrive during the job; without this the frame count below would show
  // nothing.
  EXPECT_GT(sent, 0);
  EXPECT_EQ(f.record.frames.count(), 4 + 30);
  // The import is a step of its own afterwards.
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.framePaths(), photos);
}

// Each command that changes the list is one step, named, and Ctrl+Z gives
// the list back as it was (paths, delays, marks, captions).
TEST_F(EditHistoryWindowTest, EveryCommandOfTheListIsAStep) {
  struct Case {
    const char* what;
    std::function<void()> run;
    std::string name;
  };
  // A snapshot of each row in text form. Paths alone would not do: arranging captions or changing
  // delays leaves them as they were.
  auto state = [this] {
    std::vector<std::string> rows;
    for (const auto& entry : f.record.frames)
      rows.push_back(entry->sourcePath + "|" + entry->delayText + "|" +
                     std::to_string(entry->isTransition) + "|" +
                     std::to_string(entry->frameText->position));
    return rows;
  };
  // The order matters, since each case ends with a redo and the next starts from the changed list:
  // 4 photos, 6 after two transitions, 3 after the odd positions go, and then a move among those.
  const std::vector<Case> cases = {
      {"delay of every frame",
       [this] {
         // The scope stays in the window's context after the command, so each delay case sets its
         // own.
         f.window->context().delayScope = DelayScope::AllFrames;
         f.window->runCommand(cmd::Delay01 + 4);
       },
       "修改延迟"},
      {"delay step", [this] {
         f.select({1}, 1);
         f.window->context().delayScope = DelayScope::FocusedRow;
         f.window->runCommand(cmd::DelayPlus100);
       }, "修改延迟"},
      {"transitions", [this] {
         f.select({0}, 0);
         f.window->runCommand(cmd::AddTransitions1 + 1);
       }, "添加 2 张过渡图片"},
      {"captions arranged", [this] { f.window->runCommand(cmd::CaptionsTopLeft); }, "修改文字"},
      {"odd positions", [this] { f.window->runCommand(cmd::RemoveOdd); }, "删除 3 张图片"},  // of six
      {"move left", [this] {
         f.select({1}, 1);
         f.window->runCommand(cmd::MoveLeft);
       }, "向左移动"},
  };
  for (const Case& c : cases) {
    const auto before = state();
    c.run();
    QApplication::processEvents();
    // A command that changed nothing would make the undo check below pass for no reason.
    ASSERT_NE(state(), before) << c.what;
    EXPECT_EQ(f.window->context().history.undoName(), c.name) << c.what;
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(state(), before) << c.what;
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_NE(state(), before) << c.what;
  }
}

TEST_F(EditHistoryWindowTest, ARecordingIsOneStep) {
  RecorderHost& host = recorderHostFor(*f.window);
  // Five frames arrive one by one, but the history gets a single step, named after framesAdded()
  // with their count; one Ctrl+Z removes all five.
  for (int i = 0; i < 5; ++i) host.addFrame(photos[0], 0.1f);
  host.framesAdded();
  EXPECT_EQ(f.window->context().history.undoName(), "导入录制的 5 帧");
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(f.framePaths(), photos);
}
