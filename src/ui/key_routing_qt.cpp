/*
 * Watches the whole application's events to decide where clicks put the focus and which keys act
 * on the frame list. eventFilter() never consumes a mouse press, it just lets focusOnClick() move
 * the focus; a key press goes once to routeKey(), whose result tells Qt whether the key is used
 * up. Escape and arrows outside the list go to the escapeRoute and arrowRoute hooks when these are
 * set, and the remaining keys are handled for the main and info windows only.
 */
#include "ui/key_routing_qt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>

#include "common/command_ids.h"
#include "ui/frame_list_view_qt.h"
#include "ui/info_window.h"
#include "ui/main_window.h"

namespace {
bool isTextControl(QWidget* widget) {
  return qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
         qobject_cast<QTextEdit*>(widget);
}

// Buttons, drop-down lists and the window's own surfaces: Ctrl+A and Delete
// there act on the frame list.
bool actsOnFrameList(QWidget* widget, MainWindow& window) {
  if (!widget) return false;
  if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget)) return true;
  // Covers the parts inside a drop-down list, which receive events as widgets of their own.
  if (widget->parentWidget() && qobject_cast<QComboBox*>(widget->parentWidget())) return true;
  // The window itself and its plain panels.
  return widget->window() == &window && (widget == &window || qobject_cast<QGroupBox*>(widget) ||
                                         widget->metaObject() == &QWidget::staticMetaObject);
}

void selectAllText(QWidget* widget) {
  if (auto* line = qobject_cast<QLineEdit*>(widget)) line->selectAll();
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) plain->selectAll();
  else if (auto* rich = qobject_cast<QTextEdit*>(widget)) rich->selectAll();
}
}  // namespace

KeyRouter::KeyRouter(MainWindow& window) : QObject(&window), window_(window) {
  // Installed on the application, not the window, so keys pressed in other windows reach the hooks
  // too.
  qApp->installEventFilter(this);
}

KeyRouter::~KeyRouter() { qApp->removeEventFilter(this); }

bool KeyRouter::eventFilter(QObject* target, QEvent* event) {
  // Qt also sends events to objects that are not widgets; this test makes the static_cast below
  // valid.
  if (!target->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(target);
  QWidget* top = widget->window();
  if (event->type() == QEvent::MouseButtonPress && top == &window_) focusOnClick(widget);
  if (event->type() != QEvent::KeyPress) return false;
  // A key event goes to the focus widget first, then to its parents; route
  // it once, at the first of them.
  QWidget* focus = QApplication::focusWidget();
  // An unhandled key travels up from the focus widget to its parents, and each step comes through
  // this filter. Without this test one F2 press could toggle the info window several times.
  if (focus && widget != focus && focus->window() == top) return false;
  return routeKey(widget, static_cast<QKeyEvent*>(event));
}

void KeyRouter::focusOnClick(QWidget* target) {
  // Clicking a label, the status bar or a bare surface leaves the focus where it is.
  if (qobject_cast<QLabel*>(target) || qobject_cast<QStatusBar*>(target)) return;
  if (target == &window_ || target == window_.clientArea() ||
      target == window_.control(cmd::OutputPanel))
    return;
  // The list's viewport stands for the list; a toolbar button leaves the
  // keyboard with the list, so Ctrl+arrows and Delete still act on it.
  if (target->parentWidget() == window_.frameListView() ||
      qobject_cast<QToolBar*>(target->parentWidget()))
    target = window_.frameListView();
  // Tested after the redirection, so a click on the list's viewport is judged by the list's own
  // focus policy.
  if (target->focusPolicy() != Qt::NoFocus && target->isEnabled())
    target->setFocus(Qt::MouseFocusReason);
}

bool KeyRouter::routeKey(QWidget* focus, QKeyEvent* key) {
  bool ctrl = key->modifiers() & Qt::ControlModifier;
  bool inList = focus == window_.frameListView();
  bool inMain = focus->window() == &window_;
  bool ours = inMain || focus->window() == window_.infoWindow();
  bool arrow = key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
               key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
  // Other windows' routes (the recorder's arrows, Escape) apply anywhere.
  if (key->key() == Qt::Key_Escape) {
    if (escapeRoute) escapeRoute(focus);
    // Escape is reported but not consumed, so the focused widget or dialog still gets it.
    return false;
  }
  // Arrows in the list pass on to the Ctrl test at the end. Elsewhere the hook's answer decides,
  // except in text controls, which keep their arrows for the cursor.
  if (arrow && !inList) return arrowRoute && !isTextControl(focus) && arrowRoute(focus, key->key());
  if (!ours) return false;
  switch (key->key()) {
    case Qt::Key_F2:
      window_.infoWindow()->toggle();
      return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Consumed in the main window, so Tab does not move the focus and Enter presses nothing
      // there; in the info window they keep their normal effect.
      return inMain;
    default: break;
  }
  if (!inMain) return false;
  if (ctrl && key->key() == Qt::Key_A) {
    // Text controls come first, so Ctrl+A in a field selects its text and not the frames.
    if (isTextControl(focus)) selectAllText(focus);
    else if (inList || actsOnFrameList(focus, window_)) window_.selectAllFrames();
    else return false;
    return true;
  }
  if (key->key() == Qt::Key_Delete) {
    // With no frame selected the key is left to the focused widget.
    if (window_.context().selection.selected.empty()) return false;
    if (!inList && !actsOnFrameList(focus, window_)) return false;
    window_.runCommand(cmd::RemoveImages);
    return true;
  }
  // An arrow that gets this far comes from the list; without Ctrl it goes on to the view's own
  // navigation.
  if (!arrow || !ctrl) return false;
  window_.runCommand(key->key() == Qt::Key_Left ? cmd::MoveLeft : cmd::MoveRight);
  return true;
}
