/*
 * Answers modal windows and menus while the code that opened them is still blocked in its own
 * event loop. The when... functions must be called before the command that opens the window: they
 * start a timer that keeps firing inside the nested loop and hands the found widget to the
 * callback. The menu helpers then work on that widget with key presses and report a missing entry
 * as a test failure.
 */
#include "support_gui/modal_driver.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {
constexpr int PollMilliseconds = 10;
// 500 polls of 10 ms give up after about 5 seconds.
constexpr int GiveUpAfterPolls = 500;

template <typename Find, typename Drive>
void pollFor(Find find, Drive drive, const char* what) {
  // The lambda captures by copy, so the count lives behind a shared pointer to survive from one
  // timeout to the next.
  auto polls = std::make_shared<int>(0);
  auto timer = new QTimer;
  timer->setInterval(PollMilliseconds);
  QObject::connect(timer, &QTimer::timeout, [=] {
    auto* found = find();
    if (!found && ++*polls < GiveUpAfterPolls) return;
    // Stopped before drive runs, since drive may enter another event loop in which a live timer
    // would fire again.
    timer->stop();
    // The timer is still emitting its signal here, so its deletion has to wait for the event loop.
    timer->deleteLater();
    if (!found) {
      ADD_FAILURE() << "no " << what << " was shown";
      return;
    }
    drive(found);
  });
  timer->start();
}
}  // namespace

void whenModalShows(std::function<void(QWidget*)> drive) {
  // Once it is also the active window, so that its focus is where a person
  // would find it.
  pollFor(
      [] {
        QWidget* modal = QApplication::activeModalWidget();
        return modal && QApplication::activeWindow() == modal ? modal : nullptr;
      },
      drive, "modal window");
}

void whenMenuShows(std::function<void(QMenu*)> drive) {
  pollFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }, drive,
          "pop-up menu");
}

void chooseMenuEntry(QMenu* menu, const char* text) {
  for (QAction* action : menu->actions())
    if (action->text() == QString::fromUtf8(text)) {
      menu->setActiveAction(action);
      QTest::keyClick(menu, Qt::Key_Return);
      return;
    }
  ADD_FAILURE() << "the menu has no entry " << text;
  menu->close();
}

QAction* menuEntry(QMenu* menu, const std::string& text) {
  for (QAction* action : menu->actions())
    if (action->text() == QString::fromStdString(text)) return action;
  return nullptr;
}

void chooseMenuPath(QMenu* menu, const std::vector<std::string>& path) {
  for (size_t i = 0; i < path.size(); ++i) {
    QAction* action = menuEntry(menu, path[i]);
    if (!action) {
      ADD_FAILURE() << "the menu has no entry " << path[i];
      menu->close();
      return;
    }
    EXPECT_TRUE(action->isEnabled()) << path[i];
    menu->setActiveAction(action);
    // A sub-menu is entered only when more path remains; a path ending on such an entry gets
    // Return instead.
    if (action->menu() && i + 1 < path.size()) {
      QTest::keyClick(menu, Qt::Key_Right);
      menu = action->menu();
      continue;
    }
    QTest::keyClick(menu, Qt::Key_Return);
  }
}
