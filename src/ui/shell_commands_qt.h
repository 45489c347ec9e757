// The main window's own small commands: the desktop shortcut, the web pages
// (home page, guide) and the about box; and placing the window on screen.
#pragma once

#include <string>

class MainWindow;

void installShellCommands(MainWindow& window);

// The text of the about box.
std::string aboutText(const std::string& vendorUrl);
// Writes the launcher to the desktop and says how it went.
void createDesktopShortcutCommand(MainWindow& window);
// Shows the window at its fixed size, centred on the screen.
void showCentred(MainWindow& window);
