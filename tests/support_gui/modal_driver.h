// Drives the modal windows a command opens (dialogs, pop-up menus), as a
// person would answer them, from inside their own event loops.
#pragma once

#include <functional>

class QWidget;
class QMenu;

// Calls `drive` with the next modal dialog once it is shown (within a few
// seconds); the test fails when none appears.
void whenModalShows(std::function<void(QWidget*)> drive);
// Calls `drive` with the next pop-up menu once it is shown.
void whenMenuShows(std::function<void(QMenu*)> drive);
// Highlights the menu's entry with this text and presses Return on it (an
// entry with a sub-menu opens it).
void chooseMenuEntry(QMenu* menu, const char* text);
