// The window a message box or file dialog belongs to: the modal dialog that
// asked, else the active window, else the main window while it shows, else
// a window still on screen (one kept on top first). Owned so, the box opens
// above that window and in its stacking layer, and a window kept on top
// cannot cover it.
#pragma once

class QWidget;

// Null only when no window of the program is on screen.
QWidget* dialogOwner(QWidget* mainWindow);
