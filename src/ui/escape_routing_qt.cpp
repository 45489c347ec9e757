/*
 * Climbs from the focused widget through its parents, looking for the recorder window by object
 * name, and asks the preview preparation to stop when none is found.
 */
#include "ui/escape_routing_qt.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include "preview/preview_preparation.h"
#include "recorder/recorder_window.h"

bool routeEscape(QWidget* focus) {
  for (QWidget* widget = focus; widget; widget = widget->parentWidget()) {
    if (widget->objectName() != QLatin1String(RecorderWindowObjectName)) continue;
    // A recorder window that has the focus itself gets the key by normal delivery, so sending it
    // here too would deliver it twice.
    if (widget != focus) {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::sendEvent(widget, &escape);
    }
    return true;
  }
  requestPreviewStop();
  return false;
}
