// The delay menus of the frame list: the four scope sub-menus of the frame
// list's pop-up menu ("选中图片延迟", "全部图片延迟", "过渡图片延迟",
// "非过渡图片延迟"), each with the values, "其它..." and "调整", and the
// quick delay menu a click on the only selected row's label opens.
#pragma once

class MainWindow;
class QMenu;
class QPoint;

// Fills the four sub-menus, installs the handlers of 35310 to 35334 and opens
// the quick delay menu on a label click.
void installDelayMenus(MainWindow& window);

// The quick delay menu at a screen position for the focused selected row
// (nothing without one); the list gets the keyboard focus back afterwards.
void showQuickDelayMenu(MainWindow& window, const QPoint& globalPosition);
// The quick delay menu (made by installDelayMenus), for tests and key routing.
QMenu* quickDelayMenu(MainWindow& window);
