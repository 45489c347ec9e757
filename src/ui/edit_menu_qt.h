// The frame list pop-up menu's "编辑" sub-menu: reverse, yoyo, remove
// repeated frames, reduce the frame rate and crop. Each is a command of the
// window's table, so the edit history makes a step of it.
#pragma once

class MainWindow;
class QMenu;

void installEditMenu(MainWindow& window);
// The sub-menu (made by installEditMenu).
QMenu* editSubMenu(MainWindow& window);

void reverseCommand(MainWindow& window);
void yoyoCommand(MainWindow& window);
// Each asks its value first ("删除重复帧", "降低帧率").
void removeDuplicatesCommand(MainWindow& window);
void reduceFrameRateCommand(MainWindow& window);
