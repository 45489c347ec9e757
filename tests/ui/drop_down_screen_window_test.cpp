// The real program with a window manager: drop-down lists of several
// windows open with a click, quick or held as a slow hand holds it, on the
// text or on the arrow; the list stays open, stands beside its box on the
// screen, and a click on an entry picks that entry.
#include <cstdlib>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/image_fixtures.h"
#include "support/media_fixtures.h"
#include "support/program_on_screen.h"

namespace {
const char* const MainTitle = "Reravevodudedovod";

// The window that holds the list, and how the test reaches it.
enum class Holder { MainWindow, CaptionGroup, RecorderOptions, VideoImport };

struct ListCase {
  const char* name;
  Holder holder;
  int x, y, width, height;  // the box, in its window's client area
  int entries;              // all shown at once in the open list
  bool windowAtScreenBottom;
};

const ListCase Lists[] = {
    {"MainWindowColours", Holder::MainWindow, 417, 385, 63, 21, 13, false},
    {"MainWindowLoop", Holder::MainWindow, 285, 385, 69, 21, 10, false},
    // No room below: the list opens above its box, on the screen.
    {"MainWindowColoursAtScreenBottom", Holder::MainWindow, 417, 385, 63, 21, 13, true},
    {"CaptionPlace", Holder::CaptionGroup, 50, 227, 80, 21, 6, false},
    {"RecorderOptionsFormat", Holder::RecorderOptions, 78, 16, 51, 21, 2, false},
    {"VideoImportRatio", Holder::VideoImport, 80, 175, 56, 21, 9, false},
};

void PrintTo(const ListCase& list, std::ostream* out) { *out << list.name; }

// A click as a person makes it: quick, or held longer than the toolkit's
// double-click time; on the box's text or on its arrow.
struct Click {
  const char* name;
  bool slow;
  bool onArrow;
};

const Click Clicks[] = {
    {"a quick click on the text", false, false},
    {"a quick click on the arrow", false, true},
    {"a slow click on the text", true, false},
    {"a slow click on the arrow", true, true},
};

// A window's place as the X server has it: `target` is "-id WINDOW" for a
// client area, "-root" for the screen.
WindowPlace placeOf(const std::string& target) {
  WindowPlace place;
  std::istringstream lines(commandOutput("xwininfo " + target));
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

WindowPlace clientPlace(const std::string& window) { return placeOf("-id " + window); }

std::string describe(const WindowPlace& p) {
  return std::to_string(p.width) + "x" + std::to_string(p.height) + " at " + std::to_string(p.x) + "," +
         std::to_string(p.y);
}

std::set<std::string> visibleWindows(const ProgramOnScreen& program) {
  std::istringstream lines(commandOutput("xdotool search --all --pid " + std::to_string(program.pid()) +
                                         " --onlyvisible 2>/dev/null"));
  std::set<std::string> windows;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) windows.insert(line);
  return windows;
}

// A tool tip (the pointer resting on a control) is a window too, never a list.
bool isToolTip(const std::string& window) {
  return commandOutput("xprop -id " + window + " _NET_WM_WINDOW_TYPE 2>/dev/null").find("TOOLTIP") !=
         std::string::npos;
}

// A window of the program that was not there `before`, looking for up to
// `seconds`; "" when none came.
std::string newWindow(const ProgramOnScreen& program, const std::set<std::string>& before, int seconds) {
  for (int i = 0; i <= seconds * 10; ++i) {
    if (i) waitMilliseconds(100);
    for (const std::string& window : visibleWindows(program))
      if (!before.count(window) && !isToolTip(window)) return window;
  }
  return "";
}

bool waitUntilHidden(const ProgramOnScreen& program, const std::string& window, int seconds) {
  for (int i = 0; i <= seconds * 10; ++i) {
    if (i) waitMilliseconds(100);
    if (!visibleWindows(program).count(window)) return true;
  }
  return false;
}

void pressAt(const std::string& window, int x, int y, bool slow) {
  std::system(("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
               (slow ? " mousedown 1 sleep 0.8 mouseup 1" : " click 1"))
                  .c_str());
}

// The box as drawn now, as a digest. The pointer passes over the box and
// leaves it, so that the box is drawn without its hover light: a box may
// miss the pointer's leaving while its list holds the mouse.
std::string boxPicture(const WindowPlace& box) {
  std::system(("xdotool mousemove " + std::to_string(box.x + box.width / 2) + " " +
               std::to_string(box.y + box.height / 2) + " sleep 0.05 mousemove 0 0")
                  .c_str());
  return commandOutput("import -window root -crop " + std::to_string(box.width) + "x" +
                       std::to_string(box.height) + "+" + std::to_string(box.x) + "+" + std::to_string(box.y) +
                       " +repage rgb:- | md5sum");
}

// The box's picture once two looks in a row agree.
std::string settledPicture(const WindowPlace& box) {
  std::string last = boxPicture(box);
  for (int i = 0; i < 25; ++i) {
    waitMilliseconds(200);
    const std::string now = boxPicture(box);
    if (now == last) return now;
    last = now;
  }
  return last;
}

// The box's picture once it is no longer `old` and has settled.
std::string pictureChangedFrom(const WindowPlace& box, const std::string& old) {
  for (int i = 0; i < 50 && boxPicture(box) == old; ++i) waitMilliseconds(100);
  return settledPicture(box);
}

// Whether the box comes to show `wanted` within a few seconds.
bool boxComesToShow(const WindowPlace& box, const std::string& wanted) {
  for (int i = 0; i < 50; ++i) {
    if (boxPicture(box) == wanted) return true;
    waitMilliseconds(100);
  }
  return false;
}

// The toolbar's 导入文件, a short video named in its file dialog.
std::string openVideoImport(ProgramOnScreen& program, const std::string& main) {
  const std::string video = program.folder() + "/clip.mp4";
  if (!runFfmpeg("-f lavfi -i testsrc=size=320x240:rate=25 -t 4 -pix_fmt yuv420p '" + video + "'")) return "";
  std::string fileDialog;
  for (int attempt = 0; attempt < 3 && fileDialog.empty(); ++attempt) {
    clickInWindow(main, 237, 28);
    fileDialog = program.findWindow("^导入文件$", 10);
  }
  if (fileDialog.empty()) return "";
  waitMilliseconds(300);
  typeText(video);
  pressKeys("Return");
  return program.findWindow("导入视频", 20);
}

// The recorder from the toolbar, then its options from the cog.
std::string openRecorderOptions(ProgramOnScreen& program, const std::string& main) {
  std::string recorder;
  for (int attempt = 0; attempt < 3 && recorder.empty(); ++attempt) {
    clickInWindow(main, 172, 28);  // 屏幕录制
    recorder = program.findWindow("Pelorin屏幕录制工具", 10);
  }
  if (recorder.empty()) return "";
  waitMilliseconds(800);
  std::string options;
  for (int attempt = 0; attempt < 3 && options.empty(); ++attempt) {
    clickInWindow(recorder, 12, 248);  // the cog
    options = program.findWindow("屏幕录制选项", 10);
  }
  return options;
}

// The box of `list` on the screen, in its window `window`.
WindowPlace boxOnScreen(const std::string& window, const ListCase& list) {
  const WindowPlace client = clientPlace(window);
  return {client.x + list.x, client.y + list.y, list.width, list.height};
}

// 加文字 checked and the photo selected, which enable the caption's place
// list: its box changes from its disabled look. The photo is clicked again
// while its thumbnail may still be on its way.
std::string enableCaptionGroup(const std::string& main, const ListCase& list) {
  const WindowPlace box = boxOnScreen(main, list);
  const std::string disabled = settledPicture(box);
  clickInWindow(main, 17, 211);  // 加文字
  for (int attempt = 0; attempt < 10; ++attempt) {
    clickInWindow(main, 46, 104);  // the photo's thumbnail
    for (int i = 0; i < 20; ++i) {
      if (boxPicture(box) != disabled) return main;
      waitMilliseconds(100);
    }
  }
  return "";
}

// Puts the main window's bottom edge a little above the screen's, so that
// no list of its output group fits below its box.
void moveToScreenBottom(const std::string& main) {
  const WindowPlace screen = placeOf("-root");
  const WindowPlace before = clientPlace(main);
  const int top = screen.height - before.height - 12;
  std::system(("xdotool windowmove " + main + " " + std::to_string(before.x) + " " + std::to_string(top)).c_str());
  for (int i = 0; i < 50 && clientPlace(main).y == before.y; ++i) waitMilliseconds(100);
}

std::string openHolder(ProgramOnScreen& program, const ListCase& list) {
  const std::string main = program.findWindow(MainTitle);
  if (main.empty()) return "";
  waitMilliseconds(800);
  switch (list.holder) {
    case Holder::MainWindow: return main;
    case Holder::CaptionGroup: return enableCaptionGroup(main, list);
    case Holder::RecorderOptions: return openRecorderOptions(program, main);
    case Holder::VideoImport: return openVideoImport(program, main);
  }
  return "";
}

class DropDownOnScreen : public ::testing::TestWithParam<ListCase> {};
}  // namespace

TEST_P(DropDownOnScreen, EveryClickOpensTheListAndAClickOnAnEntryPicksIt) {
  if (!useScreenWithWindowManager()) GTEST_SKIP() << "needs Xvfb, openbox, xdotool and xprop";
  const ListCase& list = GetParam();
  ProgramOnScreen program(PELORIN_GUI_PATH);
  const std::string photo = program.folder() + "/photo.jpg";
  ASSERT_TRUE(runConvert("-size 1600x1200 plasma:fractal '" + photo + "'"));
  ASSERT_TRUE(program.start({photo}));
  const std::string window = openHolder(program, list);
  ASSERT_FALSE(window.empty()) << "the list's window did not open";
  if (list.windowAtScreenBottom) moveToScreenBottom(window);
  waitMilliseconds(500);
  const WindowPlace screen = placeOf("-root");
  const WindowPlace box = boxOnScreen(window, list);
  const int textX = 12, arrowX = list.width - 9, middleY = list.height / 2;

  // The box takes the focus with a first click; its first and last entries,
  // chosen with the keys, give the pictures a pick must give.
  const std::set<std::string> closed = visibleWindows(program);
  clickInWindow(window, list.x + textX, list.y + middleY);
  const std::string first = newWindow(program, closed, 5);
  ASSERT_FALSE(first.empty()) << "the list did not open with a click";
  pressKeys("Escape");
  ASSERT_TRUE(waitUntilHidden(program, first, 5)) << "Escape did not close the list";
  pressKeys("Home");
  const std::string firstEntry = settledPicture(box);
  pressKeys("End");
  const std::string lastEntry = pictureChangedFrom(box, firstEntry);
  pressKeys("Home");
  ASSERT_EQ(pictureChangedFrom(box, lastEntry), firstEntry);
  ASSERT_NE(firstEntry, lastEntry);

  bool pickLast = true;
  for (const Click& click : Clicks) {
    SCOPED_TRACE(click.name);
    const std::set<std::string> before = visibleWindows(program);
    pressAt(window, list.x + (click.onArrow ? arrowX : textX), list.y + middleY, click.slow);
    const std::string open = newWindow(program, before, 5);
    ASSERT_FALSE(open.empty()) << "the list did not open";
    // The release is behind us: the list is still there a moment later.
    waitMilliseconds(600);
    ASSERT_TRUE(visibleWindows(program).count(open)) << "the list closed on the release";
    if (click.slow && click.onArrow) screenshot(std::string("drop_down_") + list.name);
    const WindowPlace shown = clientPlace(open);
    EXPECT_TRUE(shown.y >= box.y + box.height - 1 || shown.y + shown.height <= box.y + 1)
        << "the list " << describe(shown) << " covers its box " << describe(box);
    if (list.windowAtScreenBottom) {
      EXPECT_LE(shown.y + shown.height, box.y + 1) << "the list " << describe(shown) << " is not above its box";
    }
    EXPECT_LE(std::abs(shown.x - box.x), 2) << describe(shown);
    EXPECT_TRUE(shown.x >= 0 && shown.y >= 0 && shown.x + shown.width <= screen.width &&
                shown.y + shown.height <= screen.height)
        << "the list " << describe(shown) << " leaves the screen";

    // A click on the last (then the first) row picks that entry.
    const int row = shown.height / list.entries;
    clickInWindow(open, shown.width / 2, pickLast ? shown.height - row / 2 - 1 : row / 2 + 1);
    EXPECT_TRUE(waitUntilHidden(program, open, 5)) << "the list stayed open after the pick";
    EXPECT_TRUE(boxComesToShow(box, pickLast ? lastEntry : firstEntry))
        << "the box does not show the " << (pickLast ? "last" : "first") << " entry after its pick";
    pickLast = !pickLast;
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, DropDownOnScreen, ::testing::ValuesIn(Lists),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });
