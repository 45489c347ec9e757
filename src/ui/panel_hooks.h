// What the settings groups and menus ask of the main window they sit in.
// Plain callbacks, so each group can be built and tested on its own; any
// may be empty.
#pragma once

#include <functional>
#include <string>

struct PanelHooks {
  // Toolbar states, status bar part 1 and the caption controls for the
  // current selection.
  std::function<void()> refreshSelectionControls;
  // Whether the rows draw their caption markers ("加文字" checked).
  std::function<void(bool on)> showCaptionMarkers;
  // Runs a command of the main window's table (buttons whose work lives
  // elsewhere: the logo file choice, the GIF export, the margin dialog).
  std::function<void(int id)> runCommand;
  // Opens a web address in the browser.
  std::function<void(const std::string& address)> openWebPage;
};
