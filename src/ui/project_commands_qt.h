// The project file in the main window: "保存工程…" and "打开工程…" at the end
// of the settings menu, a project named on the command line, and the
// question before an exit would delete imported frames.
#pragma once

#include <string>

#include "common/translation.h"

class MainWindow;
class QMenu;

inline const char* const SaveProjectText = N_("保存工程…");
inline const char* const OpenProjectText = N_("打开工程…");

// Installs the two commands and the window's exit question.
void installProjectCommands(MainWindow& window);

// Appends a separator and the two entries to the settings menu.
void addProjectMenuEntries(MainWindow& window, QMenu* menu);

// Asks for a file and saves the project there; false when cancelled or failed.
bool saveProjectFromWindow(MainWindow& window);
// Replaces the list with the project's frames and restores the output
// panel; a refused file leaves both as they were.
bool openProjectInWindow(MainWindow& window, const std::string& path);

// The exit question's rule: true when the exit may go on (no frames to lose,
// 不保存, or 保存 and the save succeeded).
bool confirmExitFromWindow(MainWindow& window);
