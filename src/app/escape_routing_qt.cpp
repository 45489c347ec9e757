/*
 * Watches key presses for the whole application and routes Esc by the keyboard focus: up the
 * parent chain to the recorder window or, without such an ancestor, to a request that stops the
 * preview preparation.
 */
#include "app/escape_routing_qt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include "preview/preview_preparation.h"

namespace {

class EscapeFilter : public QObject {
public:
  using QObject::QObject;

protected:
  // Every key press reaches its window object first, once.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && watched->isWindowType() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
      routeEscape(QApplication::focusWidget());
    return false;
  }
};

}  // namespace

bool routeEscape(QWidget* focus) {
  for (QWidget* widget = focus; widget; widget = widget->parentWidget()) {
    if (widget->objectName() != QLatin1String(RecorderWindowObjectName)) continue;
    // With the focus on the recorder window itself, normal delivery brings it the key; a copy
    // would make it see Esc twice.
    if (widget != focus) {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      // The copy goes to a QWidget, whose isWindowType() is false, so EscapeFilter does not route
      // it again.
      QCoreApplication::sendEvent(widget, &escape);
    }
    return true;
  }
  requestPreviewStop();
  return false;
}

void installEscapeRouting(QApplication& application) {
  static EscapeFilter* filter = nullptr;
  if (filter) return;
  filter = new EscapeFilter(&application);
  application.installEventFilter(filter);
}
