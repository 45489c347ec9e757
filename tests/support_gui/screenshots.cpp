/*
 * Saves the widget's own rendering as a PNG; an unset or empty folder variable turns the call into
 * nothing.
 */
#include "support_gui/screenshots.h"

#include <QPixmap>
#include <QWidget>
#include <cstdlib>

void saveScreenshot(QWidget& widget, const std::string& name) {
  const char* folder = std::getenv("PELORIN_SCREENSHOT_DIR");
  if (!folder || !*folder) return;
  widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}
