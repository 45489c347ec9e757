// The "编辑" sub-menu of the frame list's pop-up menu: each command as a
// person reaches it, its dialog answered, and each taken back by Ctrl+Z.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "common/command_ids.h"
#include "image/image.h"
#include "platform/file_helpers.h"
#include "support/image_fixtures.h"
#include "support/media_fixtures.h"
#include "support_gui/modal_driver.h"
#include "support_gui/screenshots.h"
#include "support_gui/window_fixture.h"
#include "ui/crop_dialog.h"
#include "ui/frame_list_model_qt.h"
#include "ui/frame_list_view_qt.h"
#include "ui/main_window.h"

namespace {
using Strings = std::vector<std::string>;

// The list starts empty and each test adds the pictures it needs. A command is then chosen through
// the real pop-up menu; where it opens a dialog, the answer is registered with whenModalShows
// before the choice, because the dialog runs while the command does. Undo goes through the
// keyboard.
class EditMenuWindowTest : public ::testing::Test {
protected:
  void SetUp() override { startMagickForTests(); }
  // A failed ASSERT in this helper, as in choose() and undo(), returns from the helper only; the
  // calling test goes on with the failure recorded.
  void add(const Strings& paths) {
    f.addThroughDialog(paths, cmd::AddImages);
    ASSERT_EQ(f.framePaths().size(), paths.size());
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
  }
  QMenu* openListMenu() {
    QWidget* viewport = f.window->frameListView()->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(500, 100),
                            viewport->mapToGlobal(QPoint(500, 100)));
    QApplication::sendEvent(viewport, &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
  }
  // The path lists the entry texts from the top menu down to the command, such as "编辑" and then
  // "倒序".
  void choose(const Strings& path) {
    QMenu* menu = openListMenu();
    ASSERT_NE(menu, nullptr);
    chooseMenuPath(menu, path);
    QApplication::processEvents();
  }
  void undo() {
    ASSERT_TRUE(f.window->context().history.canUndo());
    // A pop-up still open would take the key press in place of the window.
    ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    // The pop-up menu had the keyboard; the window gets it back as on a desktop.
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    QTest::keyClick(f.window->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
  }
  std::vector<double> delays() {
    std::vector<double> result;
    for (const auto& entry : f.record.frames) result.push_back(entry->delay);
    return result;
  }

  WindowFixture f;
};

// Sends press, two moves and release directly to the widget, in its own coordinates. The first
// move stops halfway: from (100, 50) to (300, 250) it is at (200, 150). The release reports no
// button held, as Qt does once the button is up.
void drag(QWidget* widget, QPoint from, QPoint to) {
  auto send = [widget](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}
}  // namespace

TEST_F(EditMenuWindowTest, ReverseAndYoyoFromTheMenu) {
  Strings photos;
  for (int i = 0; i < 3; ++i) photos.push_back(makePhoto(f.folder, "p" + std::to_string(i) + ".jpg", 80, 60));
  add(photos);
  choose({"编辑", "倒序"});
  EXPECT_EQ(f.framePaths(), (Strings{photos[2], photos[1], photos[0]}));
  // The reversed copy leaves out both end frames, so neither shows twice in a row when the
  // animation loops: 2, 1, 0 gains only 1, making 3 + 1 = 4.
  choose({"编辑", "往返（倒序接在后面）"});
  EXPECT_EQ(f.framePaths(), (Strings{photos[2], photos[1], photos[0], photos[1]}));
  EXPECT_EQ(f.status(0), "4 张图片");
  undo();
  undo();
  EXPECT_EQ(f.framePaths(), photos);
}

TEST_F(EditMenuWindowTest, RepeatedFramesAreMergedAndTheLengthStays) {
  const std::string still = makePhoto(f.folder, "still.jpg", 80, 60);
  const std::string other = makeSolidImage(f.folder, "other.png", 80, 60, "blue");
  add({still, still, still, other, other});
  // The total length as the status bar shows it; merging must hand the removed frames' time to the
  // ones kept.
  const std::string length = f.status(2);
  whenModalShows([](QWidget* dialog) {
    auto* box = dialog->findChild<QDoubleSpinBox*>();
    ASSERT_NE(box, nullptr);
    // The dialog's default is accepted as it stands with Return.
    EXPECT_DOUBLE_EQ(box->value(), 1.0);
    QTest::keyClick(box, Qt::Key_Return);
  });
  choose({"编辑", "删除重复帧..."});
  EXPECT_EQ(f.framePaths(), (Strings{still, other}));
  EXPECT_EQ(f.status(2), length);
  ASSERT_EQ(delays().size(), 2u);
  // Three frames of equal delay d merge into 3d and two into 2d, so the first is 3/2 of the
  // second: with d = 0.1, 0.3 against 0.2.
  EXPECT_NEAR(delays()[0], 3 * delays()[1] / 2, 1e-6);
  undo();
  EXPECT_EQ(f.framePaths().size(), 5u);
}

TEST_F(EditMenuWindowTest, ReducingTheFrameRateAsksForN) {
  Strings photos;
  for (int i = 0; i < 6; ++i) photos.push_back(makeSolidImage(f.folder, "s" + std::to_string(i) + ".png", 40, 30, i % 2 ? "red" : "blue"));
  add(photos);
  const std::string length = f.status(2);
  whenModalShows([](QWidget* dialog) {
    auto* box = dialog->findChild<QSpinBox*>();
    ASSERT_NE(box, nullptr);
    // Selecting the old value first makes the typed 3 replace it rather than join its digits.
    box->selectAll();
    QTest::keyClicks(box, "3");
    QTest::keyClick(box, Qt::Key_Return);
  });
  choose({"编辑", "降低帧率..."});
  // With N = 3 the first frame of each group of three stays: 0 and 3 of the six.
  EXPECT_EQ(f.framePaths(), (Strings{photos[0], photos[3]}));
  EXPECT_EQ(f.status(2), length);
  undo();
  EXPECT_EQ(f.framePaths(), photos);
}

TEST_F(EditMenuWindowTest, TheCropDialogCropsByTheDraggedRectangle) {
  const std::string photo = makePhoto(f.folder, "photo.jpg", 800, 600);
  const std::string second = makePhoto(f.folder, "second.jpg", 800, 600);
  add({photo, second});
  f.select({0}, 0);
  whenModalShows([this](QWidget* shown) {
    auto* dialog = qobject_cast<CropDialog*>(shown);
    ASSERT_NE(dialog, nullptr);
    // The full picture first; the canvas shows it at 400 / 600 of its size.
    EXPECT_EQ(dialog->rect().width, 800);
    CropCanvas* canvas = dialog->canvas();
    // 800 × 400 / 600 = 533.3, cut to 533.
    EXPECT_EQ(canvas->width(), 533);
    drag(canvas, QPoint(100, 50), QPoint(300, 250));
    const CropRect dragged = dialog->rect();
    // Canvas points are divided by 2/3 to get picture pixels: x 100 becomes 150, and the 200
    // dragged becomes 300 each way. The tolerances allow for rounding.
    EXPECT_NEAR(dragged.x, 150, 2);
    EXPECT_NEAR(dragged.width, 300, 3);
    EXPECT_NEAR(dragged.height, 300, 3);
    // A drag inside the rectangle moves it.
    drag(canvas, QPoint(200, 150), QPoint(250, 150));
    // Moving 50 canvas points shifts the rectangle 75 picture pixels; its width must not change.
    EXPECT_NEAR(dialog->rect().x, dragged.x + 75, 2);
    EXPECT_EQ(dialog->rect().width, dragged.width);
    // The width field takes over; the rectangle follows it.
    auto* width = dialog->findChild<QSpinBox*>(QStringLiteral("cropField0"));
    width->setValue(200);
    EXPECT_EQ(dialog->rect().width, 200);
    // Only row 0 is selected, so this choice is what brings the second photo into the crop.
    for (QRadioButton* button : dialog->findChildren<QRadioButton*>())
      if (button->text() == QStringLiteral("全部图片")) button->click();
    saveScreenshot(*dialog, "crop_dialog");
    dialog->accept();
  });
  choose({"编辑", "裁剪..."});
  const Strings made = f.framePaths();
  ASSERT_EQ(made.size(), 2u);
  for (const std::string& path : made) {
    // The crop writes new files and points the rows at them; the source photo keeps its 800
    // pixels, as checked below.
    EXPECT_NE(path, photo);
    EXPECT_EQ(pingImageSize(path).width, 200);
    EXPECT_NEAR(static_cast<double>(pingImageSize(path).height), 300, 3);
  }
  EXPECT_EQ(pingImageSize(photo).width, 800);
  // The rows show the cropped pictures.
  for (int row = 0; row < 2; ++row)
    EXPECT_FALSE(f.window->frameListModel()->index(row).data(Qt::DecorationRole).value<QPixmap>().isNull());
  undo();
  EXPECT_EQ(f.framePaths(), (Strings{photo, second}));
  // Undo restores the paths but leaves the cropped file on disk, where a redo would need it.
  EXPECT_TRUE(fileExists(made[0]));
}
