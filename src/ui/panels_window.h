// The three settings groups of the main window (caption, logo, GIF output)
// placed on its client area, with their commands in the window's table.
#pragma once

class MainWindow;
class CaptionGroupWindow;
class LogoGroupWindow;
class OutputGroupWindow;

// Fills the caption fonts, builds the groups at their places, registers
// their controls, installs the caption arrangement commands (35225 to 35229)
// and gives the size list the custom size dialog. The buttons whose work is
// elsewhere (the logo file choice 36119 and its help 36120, "生成gif动态图"
// 36128) run their commands from the table, installed with those jobs.
void installPanels(MainWindow& window);

// The groups installPanels made, or null.
CaptionGroupWindow* captionGroup(MainWindow& window);
LogoGroupWindow* logoGroup(MainWindow& window);
OutputGroupWindow* outputGroup(MainWindow& window);
