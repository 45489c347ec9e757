// Drop-down lists under the application's style: a list made after the
// style was set opens below its box, stays open after its opening press,
// quick or held past the double-click time, and a click on an entry picks
// that entry.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/drop_down_list_qt.h"

namespace {
bool waitForList(const QComboBox& box, bool shown) {
  for (int i = 0; i < 100 && box.view()->isVisible() != shown; ++i) QTest::qWait(20);
  return box.view()->isVisible() == shown;
}
}  // namespace

TEST(DropDownList, AListStaysOpenAfterItsOpeningPressAndPicksTheClickedEntry) {
  keepEveryListOpenAfterClick();
  QWidget window;
  window.resize(240, 320);
  // Made after the style was set, as a list of a dialog opened later is.
  auto* box = new QComboBox(&window);
  box->setGeometry(20, 20, 90, 22);
  box->addItems({"1/1", "1/2", "1/3", "1/4", "1/5"});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  const int doubleClick = QApplication::doubleClickInterval();
  struct Press {
    const char* name;
    int heldMs;
    QPoint at;
  };
  const Press presses[] = {
      {"quick, on the text", 0, QPoint(15, 11)},
      {"held, on the text", 2 * doubleClick, QPoint(15, 11)},
      {"held, on the arrow", 2 * doubleClick, QPoint(80, 11)},
  };
  int pick = 4;
  for (const Press& press : presses) {
    SCOPED_TRACE(press.name);
    QTest::mousePress(box, Qt::LeftButton, {}, press.at);
    ASSERT_TRUE(waitForList(*box, true)) << "the list did not open";
    QTest::qWait(press.heldMs);
    // The open list holds the mouse: the window system gives the release
    // to the list's frame, wherever the pointer is.
    QWidget* frame = box->view()->window();
    QTest::mouseRelease(frame, Qt::LeftButton, {}, frame->mapFromGlobal(box->mapToGlobal(press.at)));
    // Past the double-click time the release would have closed it.
    QTest::qWait(doubleClick + 200);
    ASSERT_TRUE(box->view()->isVisible()) << "the list closed on the opening release";
    const QRect list = frame->geometry();
    EXPECT_GE(list.top(), box->mapToGlobal(QPoint(0, box->height() - 1)).y()) << "the list covers its box";

    QAbstractItemView* view = box->view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(box->model()->index(pick, 0)).center());
    EXPECT_TRUE(waitForList(*box, false)) << "the list stayed open after the pick";
    EXPECT_EQ(box->currentIndex(), pick);
    pick = pick == 4 ? 1 : pick + 1;
  }
}
