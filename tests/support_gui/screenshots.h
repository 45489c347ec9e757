// Pictures of windows for a person to look at: when PELORIN_SCREENSHOT_DIR
// is set, a test saves what a widget shows there as NAME.png.
#pragma once

#include <string>

class QWidget;

void saveScreenshot(QWidget& widget, const std::string& name);
