// The program's route for Esc, run by the key routing before any window sees
// the key: inside the screen recorder it goes to the recorder window;
// elsewhere it stops a preview preparation that is running. The key is then
// delivered as usual.
#pragma once

class QWidget;

// Esc pressed with the keyboard focus on `focus` (null: no widget has it).
// True when it went to the recorder window.
bool routeEscape(QWidget* focus);
