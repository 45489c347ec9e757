// The program's handling of Esc before any window sees it: inside the screen
// recorder it goes to the recorder window; elsewhere it stops a preview
// preparation that is running. The key is then delivered as usual.
#pragma once

class QApplication;
class QObject;
class QWidget;

// The recorder window carries this object name, so Esc finds it from any of
// its controls.
inline const char* const RecorderWindowObjectName = "recorderWindow";

// Esc pressed with the keyboard focus on `focus` (null: no widget has it).
// True when it went to the recorder window.
bool routeEscape(QWidget* focus);

// Installs the routing on the application, once.
void installEscapeRouting(QApplication& application);
