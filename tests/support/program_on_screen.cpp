/*
 * Runs a copy of the program under openbox on a private X server and drives it from outside
 * through xdotool and xprop. A test first calls useScreenWithWindowManager, which sets the DISPLAY
 * that the program and the tools inherit, then starts a ProgramOnScreen and passes the id from
 * findWindow to the free functions. Window ids travel as decimal strings, so ids from different
 * tools can be compared as text.
 */
#include "support/program_on_screen.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/private_x_server.h"

namespace {
pid_t managerPid = -1;

void stopManager() {
  if (managerPid <= 0) return;
  ::kill(managerPid, SIGTERM);
  ::waitpid(managerPid, nullptr, 0);
  managerPid = -1;
}

bool haveCommand(const char* name) {
  return !commandOutput(std::string("command -v ") + name).empty();
}

// Looks for the root window property by which a running window manager announces itself; openbox
// having been forked doesn't yet mean it manages windows.
bool managerRunning() {
  return commandOutput("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
         std::string::npos;
}

// Called in the forked child, so openbox's messages stay out of the test's output while the parent
// keeps its own streams.
void quietOutput() {
  const int null = ::open("/dev/null", O_WRONLY);
  if (null < 0) return;
  ::dup2(null, STDOUT_FILENO);
  ::dup2(null, STDERR_FILENO);
  ::close(null);
}
}  // namespace

// Reads until the command closes its output, so it blocks as long as the command runs. Failure
// isn't told apart from silence: both can give "".
std::string commandOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    ::pclose(pipe);
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return output;
}

void waitMilliseconds(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool useScreenWithWindowManager() {
  if (managerPid > 0) return true;
  for (const char* name : {"Xvfb", "openbox", "xdotool", "xprop"})
    if (!haveCommand(name)) return false;
  if (!usePrivateXServer()) return false;
  managerPid = ::fork();
  if (managerPid < 0) return false;
  if (managerPid == 0) {
    quietOutput();
    ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Exit handlers run in reverse order of registration, so openbox ends before the X server, whose
  // handler was registered earlier.
  std::atexit(stopManager);
  // Up to 200 pauses of 50 ms, about 10 seconds plus the time the checks take.
  for (int i = 0; i < 200 && !managerRunning(); ++i) waitMilliseconds(50);
  return managerRunning();
}

// Only names the work folder; it isn't created here.
ProgramOnScreen::ProgramOnScreen(const std::string& program) {
  const std::string programFolder = user_.root / "program";
  makeFolder(programFolder);
  makeFolder(folder());
  program_ = programFolder + "/" + std::filesystem::path(program).filename().string();
  std::filesystem::copy_file(program, program_);
  workFolder_ = programFolder + "/temp";
}

ProgramOnScreen::~ProgramOnScreen() {
  // waitForExit(0) also reaps a run that has just ended, so the signal goes only to a child that
  // still exists and not to a reused pid.
  if (pid_ > 0 && waitForExit(0) == -1) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool ProgramOnScreen::start(const std::vector<std::string>& files) {
  pid_ = ::fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    if (platform.empty())
      ::unsetenv("QT_QPA_PLATFORM");
    else
      ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    // No network and no browser: the update check fails at once, "查看"
    // opens nothing.
    ::setenv("PELORIN_GIF_VENDOR_URL", "http://127.0.0.1:9", 1);
    ::setenv("PELORIN_GIF_BROWSER", "true", 1);
    // execv needs a null pointer after the last argument; the strings stay owned by program_ and
    // `files`.
    std::vector<char*> argv = {program_.data()};
    for (const std::string& file : files) argv.push_back(const_cast<char*>(file.c_str()));
    argv.push_back(nullptr);
    ::execv(program_.c_str(), argv.data());
    ::_exit(127);
  }
  return true;
}

std::string ProgramOnScreen::findWindow(const std::string& name, int seconds) const {
  // One look comes before any pause, then ten a second: 0 seconds means a single look, 20 means up
  // to 201.
  for (int i = 0; i <= seconds * 10; ++i) {
    if (i) waitMilliseconds(100);
    // --all asks for windows that match both the pid and the name; xdotool reads the name as a
    // regular expression.
    std::string id = commandOutput("xdotool search --all --pid " + std::to_string(pid_) +
                                   " --onlyvisible --name '" + name + "' 2>/dev/null | head -1");
    if (!id.empty()) return id;
  }
  return "";
}

int ProgramOnScreen::waitForExit(int seconds) {
  // A child can be reaped just once, so its status is kept and later calls return it without
  // waiting again.
  if (status_ != -1 || pid_ <= 0) return status_;
  for (int i = 0; i <= seconds * 10; ++i) {
    if (i) waitMilliseconds(100);
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // A run ended by SIGTERM (15) gives 143, apart from a plain exit status such as 0 or 1.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
  }
  return -1;
}

// Turns xprop's hexadecimal ids into the decimal form xdotool prints: 0x400005 becomes "4194309".
// The list is empty when the property can't be read.
std::vector<std::string> stackingOrder() {
  // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x400005, 0x600007"
  std::string line = commandOutput("xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null");
  std::vector<std::string> windows;
  size_t at = line.find('#');
  if (at == std::string::npos) return windows;
  std::istringstream ids(line.substr(at + 1));
  std::string id;
  while (std::getline(ids, id, ',')) windows.push_back(std::to_string(std::stoul(id, nullptr, 16)));
  return windows;
}

bool stackedAbove(const std::string& upper, const std::string& lower) {
  const std::vector<std::string> order = stackingOrder();
  // -1 stands for a window not in the list; if either is missing the answer is false. With the
  // bottom window first, the higher index lies above.
  int upperAt = -1, lowerAt = -1;
  for (int i = 0; i < static_cast<int>(order.size()); ++i) {
    if (order[i] == upper) upperAt = i;
    if (order[i] == lower) lowerAt = i;
  }
  return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

std::string activeWindow() { return commandOutput("xdotool getactivewindow 2>/dev/null"); }

void clickInWindow(const std::string& window, int x, int y) {
  // Moving and clicking in one xdotool run keeps the two steps in order.
  std::system(("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
               std::to_string(y) + " click 1")
                  .c_str());
}

void pressKeys(const std::string& keys) { std::system(("xdotool key --delay 50 " + keys).c_str()); }

void typeText(const std::string& text) {
  // The single quotes keep the shell from expanding the text, so the text must hold no single
  // quote itself.
  std::system(("xdotool type --delay 20 '" + text + "'").c_str());
}

void focusWindow(const std::string& window) {
  // --sync waits until the window is active, so keys sent next reach it.
  std::system(("xdotool windowactivate --sync " + window + " 2>/dev/null").c_str());
}

WindowPlace windowPlace(const std::string& window) {
  WindowPlace place;
  std::istringstream lines(commandOutput("xdotool getwindowgeometry --shell " + window));
  std::string line;
  // Reads NAME=value lines, such as "WIDTH=640", and passes over other names. Without any output
  // the place stays all zero.
  while (std::getline(lines, line)) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals);
    const int value = std::atoi(line.c_str() + equals + 1);
    if (name == "X") place.x = value;
    if (name == "Y") place.y = value;
    if (name == "WIDTH") place.width = value;
    if (name == "HEIGHT") place.height = value;
  }
  return place;
}

std::string screenshot(const std::string& name) {
  const char* folder = std::getenv("PELORIN_SCREENSHOT_DIR");
  // An unset or empty variable falls back to the test framework's temporary folder.
  const std::string path =
      (folder && *folder ? std::string(folder) : ::testing::TempDir()) + "/" + name + ".png";
  std::system(("import -window root '" + path + "'").c_str());
  return path;
}
