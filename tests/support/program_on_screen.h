// The real windowed program on an X server of the test's own with a window
// manager (openbox), driven as a person would drive it, with xdotool: the
// windows stack, take the focus and end as they do on a desktop, which the
// offscreen widget tests cannot show.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "support/temp_environment.h"

// Starts a private Xvfb (usePrivateXServer) and openbox on it, once per test
// program. False when a piece is missing (Xvfb, openbox, xdotool, xprop).
bool useScreenWithWindowManager();

// A command line made of test-made words: its standard output, without the
// trailing line break.
std::string commandOutput(const std::string& command);
void waitMilliseconds(int milliseconds);

// One run of the program, from a copy in a folder of its own (so its
// WorkFolder, "temp" beside it, is its own too), with a user of its own.
class ProgramOnScreen {
public:
  explicit ProgramOnScreen(const std::string& program);
  ~ProgramOnScreen();  // ends a run still going, then removes the folder
  ProgramOnScreen(const ProgramOnScreen&) = delete;
  ProgramOnScreen& operator=(const ProgramOnScreen&) = delete;

  // `files` go on the command line, as a person would name them.
  bool start(const std::vector<std::string>& files = {});
  // QT_QPA_PLATFORM of the run; empty leaves the choice to Qt, as the menu
  // entry does.
  std::string platform = "xcb";
  pid_t pid() const { return pid_; }
  const std::string& workFolder() const { return workFolder_; }
  const IsolatedUser& user() const { return user_; }
  // A folder for the test's own files.
  std::string folder() const { return user_.root / "files"; }

  // The first visible window of the program whose title holds `name`,
  // looking for up to `seconds`; "" when there is none.
  std::string findWindow(const std::string& name, int seconds = 20) const;
  // Whether the program shows a window whose title holds `name` now.
  bool shows(const std::string& name) const { return !findWindow(name, 0).empty(); }
  // The exit status once the run ended (waiting up to `seconds`), or -1
  // while it still runs.
  int waitForExit(int seconds);

private:
  IsolatedUser user_;
  std::string program_;
  std::string workFolder_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// The program's windows as the window manager stacks them, bottom first.
std::vector<std::string> stackingOrder();
// Whether window `upper` lies above window `lower` in that order.
bool stackedAbove(const std::string& upper, const std::string& lower);
// The window that has the keyboard focus, as the window manager says.
std::string activeWindow();

// Mouse and keys, as a person uses them. Coordinates are inside the window;
// keys and text go to whichever window has the focus.
void clickInWindow(const std::string& window, int x, int y);
void pressKeys(const std::string& keys);
void typeText(const std::string& text);
// Gives a window the focus, as a click on its title would.
void focusWindow(const std::string& window);
// The window's place and size on the screen.
struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
};
WindowPlace windowPlace(const std::string& window);

// The whole screen into a PNG; into PELORIN_SCREENSHOT_DIR when it is set.
std::string screenshot(const std::string& name);
