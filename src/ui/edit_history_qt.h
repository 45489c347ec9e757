// Undo and redo in the window: Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z, "撤销" and
// "重做" with the step's name at the end of the frame list's pop-up menu, and
// the brackets that make a step of every command that changes the list.
#pragma once

#include <functional>

#include "project/edit_history.h"

class MainWindow;

void installEditHistory(MainWindow& window);

// Runs `change` as one step of the history.
void recordEdit(MainWindow& window, EditKind kind, const std::function<void()>& change);

void undoEdit(MainWindow& window);
void redoEdit(MainWindow& window);
