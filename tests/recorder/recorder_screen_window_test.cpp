// The real program's recorder with a window manager, driven as a person
// drives it: maximised without its caption and back with Esc, Esc and a
// drag of the title bar while recording, which must leave the window (and
// so the area) where it is.
#include <cstdlib>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/program_on_screen.h"

namespace {
const char* const MainTitle = "Reravevodudedovod";
const char* const RecorderTitle = "Pelorin屏幕录制工具";

// The client area's place on the screen, as the X server has it (xdotool's
// geometry adds the frame's offset once more under this window manager).
WindowPlace clientPlace(const std::string& window) {
  WindowPlace place;
  std::istringstream lines(commandOutput("xwininfo -id " + window));
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const int value = std::atoi(line.c_str() + colon + 1);
    if (line.find("Absolute upper-left X") != std::string::npos) place.x = value;
    if (line.find("Absolute upper-left Y") != std::string::npos) place.y = value;
    if (line.find("  Width") == 0) place.width = value;
    if (line.find("  Height") == 0) place.height = value;
  }
  return place;
}

struct OpenRecorder {
  std::string window;
  WindowPlace place;
};

// The editor, then the recorder from its toolbar, at the place the window
// manager gave it.
OpenRecorder openRecorder(ProgramOnScreen& program) {
  OpenRecorder opened;
  if (!program.start()) return opened;
  const std::string main = program.findWindow(MainTitle);
  if (main.empty()) return opened;
  waitMilliseconds(500);
  for (int attempt = 0; attempt < 3 && opened.window.empty(); ++attempt) {
    clickInWindow(main, 172, 28);  // 屏幕录制
    opened.window = program.findWindow(RecorderTitle, 10);
  }
  if (opened.window.empty()) return opened;
  waitMilliseconds(800);
  opened.place = clientPlace(opened.window);
  return opened;
}

bool samePlace(const WindowPlace& a, const WindowPlace& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::string describe(const WindowPlace& p) {
  return std::to_string(p.width) + "x" + std::to_string(p.height) + " at " + std::to_string(p.x) + "," +
         std::to_string(p.y);
}

// Waits up to `seconds` for the window's place to satisfy `wanted`.
template <typename Wanted>
WindowPlace waitForPlace(const std::string& window, int seconds, Wanted wanted) {
  WindowPlace place = clientPlace(window);
  for (int i = 0; i < seconds * 10 && !wanted(place); ++i) {
    waitMilliseconds(100);
    place = clientPlace(window);
  }
  return place;
}

// A double click on the title bar maximises the window; with the option
// on by default the recorder then drops its caption and covers the screen.
WindowPlace maximiseWithoutCaption(const std::string& window, const WindowPlace& before) {
  focusWindow(window);
  std::system(("xdotool mousemove " + std::to_string(before.x + 60) + " " + std::to_string(before.y - 8) +
               " click --repeat 2 --delay 80 1")
                  .c_str());
  return waitForPlace(window, 10, [](const WindowPlace& p) { return p.width >= 1200; });
}

// Drags the title bar by (dx, dy), holding the button at the end.
void dragTitle(const WindowPlace& from, int dx, int dy) {
  const int x = from.x + 60, y = from.y - 8;
  std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1").c_str());
  for (int step = 1; step <= 5; ++step) {
    std::system(("xdotool mousemove " + std::to_string(x + dx * step / 5) + " " +
                 std::to_string(y + dy * step / 5))
                    .c_str());
    waitMilliseconds(60);
  }
  waitMilliseconds(300);
}

void releaseButton() { std::system("xdotool mouseup 1"); }
}  // namespace

TEST(RecorderOnScreen, EscapeFromTheCaptionLessModeRestoresTheSizeAndPlace) {
  if (!useScreenWithWindowManager()) GTEST_SKIP() << "needs Xvfb, openbox, xdotool and xprop";
  ProgramOnScreen program(PELORIN_GUI_PATH);
  const OpenRecorder recorder = openRecorder(program);
  ASSERT_FALSE(recorder.window.empty()) << "the recorder did not open";
  const WindowPlace maximised = maximiseWithoutCaption(recorder.window, recorder.place);
  ASSERT_GE(maximised.width, 1200) << "not maximised: " << describe(maximised);
  screenshot("recorder_caption_less");
  focusWindow(recorder.window);
  pressKeys("Escape");
  const WindowPlace after =
      waitForPlace(recorder.window, 10, [&](const WindowPlace& p) { return samePlace(p, recorder.place); });
  EXPECT_TRUE(samePlace(after, recorder.place))
      << "before " << describe(recorder.place) << ", after Esc " << describe(after);
  screenshot("recorder_after_escape");
}

TEST(RecorderOnScreen, EscapeWhileRecordingLeavesTheWindowAsItIs) {
  if (!useScreenWithWindowManager()) GTEST_SKIP() << "needs Xvfb, openbox, xdotool and xprop";
  ProgramOnScreen program(PELORIN_GUI_PATH);
  const OpenRecorder recorder = openRecorder(program);
  ASSERT_FALSE(recorder.window.empty()) << "the recorder did not open";
  const WindowPlace maximised = maximiseWithoutCaption(recorder.window, recorder.place);
  ASSERT_GE(maximised.width, 1200) << "not maximised: " << describe(maximised);
  waitMilliseconds(500);
  const WindowPlace covering = clientPlace(recorder.window);
  focusWindow(recorder.window);
  pressKeys("F8");
  waitMilliseconds(800);
  pressKeys("Escape");
  waitMilliseconds(1000);
  const WindowPlace during = clientPlace(recorder.window);
  pressKeys("F9");
  EXPECT_TRUE(samePlace(during, covering))
      << "before Esc " << describe(covering) << ", after " << describe(during);
  screenshot("recorder_escape_while_recording");
}

TEST(RecorderOnScreen, TheTitleBarCannotBeDraggedWhileRecording) {
  if (!useScreenWithWindowManager()) GTEST_SKIP() << "needs Xvfb, openbox, xdotool and xprop";
  ProgramOnScreen program(PELORIN_GUI_PATH);
  const OpenRecorder recorder = openRecorder(program);
  ASSERT_FALSE(recorder.window.empty()) << "the recorder did not open";
  // Before the recording the same drag moves the window.
  dragTitle(recorder.place, -100, -60);
  releaseButton();
  const WindowPlace moved = waitForPlace(recorder.window, 5, [&](const WindowPlace& p) {
    return p.x != recorder.place.x || p.y != recorder.place.y;
  });
  ASSERT_FALSE(samePlace(moved, recorder.place)) << "the drag does not move the window at all";
  waitMilliseconds(500);
  const WindowPlace start = clientPlace(recorder.window);
  focusWindow(recorder.window);
  pressKeys("F8");
  waitMilliseconds(800);
  dragTitle(start, 150, 120);
  const WindowPlace held = clientPlace(recorder.window);
  screenshot("recorder_dragged_while_recording");
  releaseButton();
  waitMilliseconds(800);
  const WindowPlace released = clientPlace(recorder.window);
  pressKeys("F9");
  EXPECT_TRUE(samePlace(held, start)) << "before " << describe(start) << ", while dragged " << describe(held);
  EXPECT_TRUE(samePlace(released, start))
      << "before " << describe(start) << ", after the drag " << describe(released);
}
