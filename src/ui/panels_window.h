// The three settings groups of the main window (caption, logo, GIF output)
// placed on its client area, with their commands in the window's table.
#pragma once

class MainWindow;
class CaptionGroupWindow;
class LogoGroupWindow;
class OutputGroupWindow;

// Fills the caption fonts, builds the groups at their places, registers
// their controls and installs the caption arrangement commands (35225 to
// 35229) and the "生成gif动态图" button (36128, which runs 35107). The logo
// file choice (36119, 36120) and the custom output size
// (OutputGroupWindow::askCustomSize) are installed with their dialogs.
void installPanels(MainWindow& window);

// The groups installPanels made, or null.
CaptionGroupWindow* captionGroup(MainWindow& window);
LogoGroupWindow* logoGroup(MainWindow& window);
OutputGroupWindow* outputGroup(MainWindow& window);
