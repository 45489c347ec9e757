// The main window's own small commands: the desktop shortcut, the web pages
// (home page, guide) and the about box; and placing the window on screen.
#pragma once

#include <string>
#include "common/translation.h"

class MainWindow;

void installShellCommands(MainWindow& window);
// The site's button leads nowhere without a vendor server: shown only with one.
void showVendorEntries(MainWindow& window);

// The text of the about box: the site's line only when there is a site.
std::string aboutText(const std::string& vendorUrl);
// "使用指南": the guide installed with the program, in the browser.
void openUserGuide(MainWindow& window);

inline const char* const GuideMissing = N_("找不到使用指南，请重新安装软件。");
// Writes the launcher to the desktop and says how it went.
void createDesktopShortcutCommand(MainWindow& window);
// Shows the window at its fixed size, centred on the screen.
void showCentred(MainWindow& window);
