// The "软件设置" menu: rebuilt from the settings each time the toolbar button
// opens it; each entry runs its settings command.
#pragma once

class MainWindow;
class QMenu;

// Installs the handler of the toolbar's "软件设置" and of the menu's
// commands 35700 to 35718. "【加文字】边距设置" (35719) runs the margin
// dialog's own handler, which is installed with that dialog.
void installSettingsMenu(MainWindow& window);

// Builds the menu as it opens now (the previous one is deleted).
QMenu* buildSettingsMenu(MainWindow& window);
