#include "ui/dialog_owner_qt.h"

#include <QApplication>
#include <QWidget>

namespace {
// A window a person can see and that can own a dialog (not a menu, tooltip
// or tool strip).
bool canOwn(const QWidget* widget) {
  if (!widget->isVisible() || widget->isMinimized()) return false;
  const Qt::WindowType type = widget->windowType();
  return type == Qt::Window || type == Qt::Dialog;
}

QWidget* visibleWindow() {
  QWidget* found = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!canOwn(widget)) continue;
    if (widget->windowFlags() & Qt::WindowStaysOnTopHint) return widget;
    if (!found) found = widget;
  }
  return found;
}
}  // namespace

QWidget* dialogOwner(QWidget* mainWindow) {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* active = QApplication::activeWindow()) return active;
  if (mainWindow && mainWindow->isVisible()) return mainWindow;
  return visibleWindow();
}
