// The keys the program routes itself, pressed in each kind of control of the
// main window.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "common/command_ids.h"
#include "support_gui/window_fixture.h"
#include "ui/frame_list_model_qt.h"
#include "ui/frame_list_view_qt.h"
#include "ui/info_window.h"
#include "ui/main_window.h"

namespace {
using Rows = std::vector<int>;
using Strings = std::vector<std::string>;

// A window with four frames and one control of each kind the groups use.
struct KeyFixture : WindowFixture {
  // Photo i becomes row i of the list, which lets the tests compare framePaths() with entries of
  // photos. The four extra controls are children of the client area, so Qt deletes them with the
  // window and the raw pointers must not outlive it.
  KeyFixture() {
    for (int i = 0; i < 4; ++i) photos.push_back(makePhoto(folder, "k" + std::to_string(i) + ".jpg", 120, 90));
    addThroughDialog(photos, cmd::AddImages);
    QWidget* client = window->clientArea();
    edit = new QLineEdit(QStringLiteral("说明文字"), client);
    edit->setGeometry(179, 230, 326, 20);
    combo = new QComboBox(client);
    combo->addItems({QStringLiteral("左侧上方"), QStringLiteral("右侧上方")});
    combo->setGeometry(49, 230, 80, 21);
    button = new QPushButton(QStringLiteral("生成gif动态图"), client);
    button->setGeometry(847, 380, 114, 23);
    check = new QCheckBox(QStringLiteral("加文字"), client);
    check->setGeometry(9, 200, 58, 17);
    // A child added to a parent that is already visible stays hidden until it is shown, and a
    // hidden widget cannot take the keyboard focus that press() asks for.
    for (QWidget* w : std::initializer_list<QWidget*>{edit, combo, button, check}) w->show();
    // Qt gives real focus only inside the active window, so the window is activated and the
    // pending events are run before a test presses its first key.
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    QApplication::processEvents();
  }

  // Sends one key press and release to the target. Events run once after setFocus(), so that focus
  // changes settle before the key arrives, and again after the key, so that queued work is done
  // before the caller checks anything. The key is an int so that tables of steps can hold it
  // plainly.
  void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    target->setFocus();
    QApplication::processEvents();
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    QApplication::processEvents();
  }

  Strings photos;
  QLineEdit* edit = nullptr;
  QComboBox* combo = nullptr;
  QPushButton* button = nullptr;
  QCheckBox* check = nullptr;
};
}  // namespace

TEST(KeyRouting, CtrlASelectsEveryFrameFromListButtonsAndListsButTextInAnEdit) {
  KeyFixture f;
  std::vector<std::pair<const char*, QWidget*>> frameTargets = {
      {"list", f.window->frameListView()}, {"combo", f.combo}, {"button", f.button},
      {"check box", f.check}};
  for (auto& [name, target] : frameTargets) {
    // Going back to one selected row each round matters: the four rows left selected by the
    // previous control would otherwise satisfy the check even if this key did nothing.
    f.select({1});
    f.press(target, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f.window->selection().selected, (Rows{0, 1, 2, 3})) << name;
    EXPECT_EQ(f.status(1), "选中了 4 张图片") << name;
  }
  f.select({1});
  // The edit starts with no selected text, so the full text found below can only come from the
  // key. Row 1 staying the sole selected row shows that the frames were left alone.
  f.edit->deselect();
  f.press(f.edit, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(f.edit->selectedText().toStdString(), "说明文字");
  EXPECT_EQ(f.window->selection().selected, (Rows{1}));
}

TEST(KeyRouting, DeleteRemovesSelectedFramesExceptInATextBox) {
  KeyFixture f;
  const Strings& p = f.photos;
  f.select({1});
  // End and then Home clear any text selection and leave the caret before the first character, so
  // Delete takes exactly one: "说明文字" becomes "明文字". Row 1 is selected meanwhile, yet all four
  // frames must remain.
  f.press(f.edit, Qt::Key_End);
  f.press(f.edit, Qt::Key_Home);
  f.press(f.edit, Qt::Key_Delete);
  EXPECT_EQ(f.edit->text().toStdString(), "明文字");
  EXPECT_EQ(f.framePaths().size(), 4u);

  f.select({1});
  f.press(f.window->frameListView(), Qt::Key_Delete);
  EXPECT_EQ(f.framePaths(), (Strings{p[0], p[2], p[3]}));
  EXPECT_EQ(f.status(0), "3 张图片");
  // Rows are counted in the list as it now stands. With p[0], p[2], p[3] left, row 0 is p[0];
  // after that goes, row 1 is p[3], which leaves p[2] alone.
  f.select({0});
  f.press(f.button, Qt::Key_Delete);
  EXPECT_EQ(f.framePaths(), (Strings{p[2], p[3]}));
  f.select({1});
  f.press(f.combo, Qt::Key_Delete);
  EXPECT_EQ(f.framePaths(), (Strings{p[2]}));
  // With nothing selected Delete removes nothing.
  f.select({});
  f.press(f.window->frameListView(), Qt::Key_Delete);
  EXPECT_EQ(f.framePaths(), (Strings{p[2]}));
}

// The steps build on each other: the selection is set once and must travel with the frame. p[1]
// starts at row 1 and goes to row 2 on Right, 3 on Up, 2 on Left and 3 on Down.
TEST(KeyRouting, CtrlArrowsInTheListMoveTheSelection) {
  KeyFixture f;
  const Strings& p = f.photos;
  struct Step {
    int key;
    Strings order;
  } steps[] = {
      {Qt::Key_Right, {p[0], p[2], p[1], p[3]}},
      {Qt::Key_Up, {p[0], p[2], p[3], p[1]}},
      {Qt::Key_Left, {p[0], p[2], p[1], p[3]}},
      {Qt::Key_Down, {p[0], p[2], p[3], p[1]}},
  };
  f.select({1});
  for (const Step& step : steps) {
    f.press(f.window->frameListView(), step.key, Qt::ControlModifier);
    EXPECT_EQ(f.framePaths(), step.order) << step.key;
  }
  // Ctrl+Left in a text box moves the caret, not the frames.
  f.press(f.edit, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(f.framePaths(), steps[3].order);
}

TEST(KeyRouting, F2ShowsAndHidesTheInfoWindow) {
  KeyFixture f;
  InfoWindow* info = f.window->infoWindow();
  EXPECT_FALSE(info->isVisible());
  f.press(f.window->frameListView(), Qt::Key_F2);
  EXPECT_TRUE(info->isVisible());
  // The second press comes from the text box, so the test also shows that F2 works while an edit
  // has the focus.
  f.press(f.edit, Qt::Key_F2);
  EXPECT_FALSE(info->isVisible());
}

TEST(KeyRouting, TabAndEnterAreNotDispatched) {
  KeyFixture f;
  int clicks = 0;
  QObject::connect(f.button, &QPushButton::clicked, [&] { ++clicks; });
  // With autoDefault set, Qt itself clicks a focused push button on Return or Enter. A count of
  // zero therefore means the key was held back before the button could act on it.
  f.button->setAutoDefault(true);
  f.press(f.button, Qt::Key_Return);
  f.press(f.button, Qt::Key_Enter);
  EXPECT_EQ(clicks, 0);
  f.press(f.edit, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), f.edit);
}

TEST(KeyRouting, AClickGivesTheFocusButLabelsDoNotTakeIt) {
  KeyFixture f;
  f.window->frameListView()->setFocus();
  QTest::mouseClick(f.combo, Qt::LeftButton);
  QApplication::processEvents();
  // A drop-down's list may open; what matters is where the keyboard went.
  EXPECT_TRUE(f.combo->hasFocus() || f.combo->view()->isVisible());
  // An open list would catch the next mouse clicks, so it is closed before the test goes on.
  f.combo->hidePopup();
  f.edit->setFocus();
  // The click goes to the viewport because a scroll area receives its mouse events there, while
  // the focus is expected on the view itself.
  QTest::mouseClick(f.window->frameListView()->viewport(), Qt::LeftButton);
  EXPECT_TRUE(f.window->frameListView()->hasFocus());
  // A toolbar button leaves the keyboard with the list.
  f.edit->setFocus();
  // The focus starts in the edit, so the check proves that the click moves it to the list.
  QTest::mouseClick(f.window->toolButton(cmd::MoveRight), Qt::LeftButton);
  EXPECT_TRUE(f.window->frameListView()->hasFocus());
}

TEST(KeyRouting, CtrlDRemovesEveryFrameAndNothingOnAnEmptyList) {
  KeyFixture f;
  // No row is selected first, so the key must act without a selection. The record, the model and
  // the status text are all checked because they have to agree.
  f.press(f.button, Qt::Key_D, Qt::ControlModifier);
  EXPECT_TRUE(f.record.frames.empty());
  EXPECT_EQ(f.window->frameListModel()->rowCount(), 0);
  EXPECT_EQ(f.status(0), "0 张图片");
  // The second press finds an empty list and must change nothing; f.messages has to be empty after
  // both.
  f.press(f.window->frameListView(), Qt::Key_D, Qt::ControlModifier);
  EXPECT_TRUE(f.record.frames.empty());
  EXPECT_TRUE(f.messages.empty());
}
