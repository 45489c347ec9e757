// Drives the modal windows a command opens (dialogs, pop-up menus), as a
// person would answer them, from inside their own event loops.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;
class QMenu;
class QAction;

// Calls `drive` with the next modal dialog once it is shown (within a few
// seconds); the test fails when none appears.
void whenModalShows(std::function<void(QWidget*)> drive);
// Calls `drive` with the next pop-up menu once it is shown.
void whenMenuShows(std::function<void(QMenu*)> drive);
// Walks a path of entry texts through a menu and its sub-menus with the
// keyboard: each entry is highlighted (as the mouse would), a sub-menu is
// opened with Right, the last entry is taken with Return.
void chooseMenuPath(QMenu* menu, const std::vector<std::string>& path);
// The entry of a menu with this text, or null.
QAction* menuEntry(QMenu* menu, const std::string& text);
// Highlights the menu's entry with this text and presses Return on it (an
// entry with a sub-menu opens it).
void chooseMenuEntry(QMenu* menu, const char* text);
