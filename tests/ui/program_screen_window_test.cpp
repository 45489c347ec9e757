// The real program on a real X server (Xvfb, from the test command): a
// person adds photographs through the add command's file dialog and turns
// captions on; the window has its size and the screenshot shows the layout.
#include <QImage>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/image_fixtures.h"
#include "support/private_x_server.h"
#include "support/temp_environment.h"

namespace {
// Runs a command line made of test-made words; its standard output.
std::string capture(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    ::pclose(pipe);
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
  return output;
}

void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// The first window of process `pid` whose title holds `name`, waiting up to
// `seconds` (other tests may show windows on the same X server).
std::string findWindow(pid_t pid, const std::string& name, int seconds = 20) {
  for (int i = 0; i <= seconds * 10; ++i) {
    if (i) pause(100);
    std::string id = capture("xdotool search --all --pid " + std::to_string(pid) +
                             " --onlyvisible --name '" + name + "' 2>/dev/null | head -1");
    if (!id.empty()) return id;
  }
  return "";
}

struct Program {
  pid_t pid = -1;
  ~Program() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  }
};

// A landscape: a sky gradient over rolling ground, a sun, and grain.
std::string photo(const std::string& folder, const std::string& name, const std::string& sky,
                  const std::string& ground, int seed) {
  std::string path = folder + "/" + name;
  runConvert("-seed " + std::to_string(seed) + " \\( -size 640x250 gradient:" + sky +
             " \\) \\( -size 640x230 plasma:" + ground +
             " -blur 0x2 \\) -append -fill '#fff4c8' -draw 'circle 470,80 470,112' -blur 0x1"
             " -attenuate 0.15 +noise Gaussian -quality 88 '" + path + "'");
  return path;
}
}  // namespace

TEST(ProgramScreen, ShowsTheLayoutWithPhotographsAndReadableText) {
  const char* display = std::getenv("DISPLAY");
  if (!display || capture("command -v xdotool").empty())
    GTEST_SKIP() << "needs an X server (the test command runs Xvfb) and xdotool";
  // xdotool types into whatever has the focus: only this program's windows
  // may be on the screen.
  usePrivateXServer();
  IsolatedUser user;
  std::string folder = user.root / "photos";
  makeFolder(folder);
  std::vector<std::string> names = {"lake.jpg", "field.jpg", "dusk.jpg", "forest.jpg"};
  photo(folder, names[0], "'#3f7fcf-#d8ecf8'", "'#2f6f9f-#7fb0c8'", 3);
  photo(folder, names[1], "'#5a9be0-#e8f2fa'", "'#c8a030-#5f8f2f'", 5);
  photo(folder, names[2], "'#2a2a6a-#f0a050'", "'#402030-#a05030'", 7);
  photo(folder, names[3], "'#6aa0d0-#f0f4f8'", "'#1f5f2f-#6f9f3f'", 9);

  for (const std::string& name : names)
    ASSERT_TRUE(std::filesystem::exists(folder + "/" + name)) << name;
  Program program;
  program.pid = ::fork();
  ASSERT_GE(program.pid, 0);
  if (program.pid == 0) {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Its folder for the image library's temporary copies, which the
    // termination at the end leaves, goes with the test's own.
    ::setenv("TMPDIR", user.temporary.c_str(), 1);
    ::execl(PELORIN_GUI_PATH, "pelorin-gif", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string window = findWindow(program.pid, "Reravevodudedovod");
  ASSERT_FALSE(window.empty()) << "the main window did not appear";
  pause(500);
  std::string geometry = capture("xdotool getwindowgeometry --shell " + window);
  EXPECT_NE(geometry.find("WIDTH=975"), std::string::npos) << geometry;

  // "添加图片" is the toolbar's first button; a loaded machine may need a
  // second click before the window takes it.
  std::string dialog;
  for (int attempt = 0; attempt < 3 && dialog.empty(); ++attempt) {
    std::system(("xdotool mousemove --window " + window + " 30 28 click 1").c_str());
    dialog = findWindow(program.pid, "选择图片 - 支持多选", 10);
  }
  ASSERT_FALSE(dialog.empty()) << "the file dialog did not open";
  pause(500);
  // The dialog's file name field has the focus: the files as quoted full paths.
  std::string typed;
  for (const std::string& name : names) typed += "\"" + folder + "/" + name + "\" ";
  std::system(("xdotool windowfocus --sync " + dialog + " type --delay 10 '" + typed + "'").c_str());
  pause(300);
  std::system(("xdotool windowfocus --sync " + dialog + " key Return").c_str());
  for (int i = 0; i < 200 && !findWindow(program.pid, "选择图片 - 支持多选", 0).empty(); ++i) pause(100);
  ASSERT_TRUE(findWindow(program.pid, "选择图片 - 支持多选", 0).empty()) << "the file dialog did not take the names";
  pause(1000);

  // "加文字" sits at the top left of the caption group.
  int h = 17;
  std::system(("xdotool mousemove --window " + window + " 20 " + std::to_string(h + 189 + 8) + " click 1").c_str());
  pause(300);
  // The first frame, then a caption for it.
  std::system(("xdotool mousemove --window " + window + " 46 105 click 1").c_str());
  pause(300);
  std::system(("xdotool mousemove --window " + window + " 300 " + std::to_string(h + 189 + 34) + " click 1").c_str());
  std::system("xdotool type --delay 5 'Lake'");
  pause(800);

  std::string shot = testing::TempDir() + "/pelorin-gif-window.png";
  if (const char* folderForShots = std::getenv("PELORIN_SCREENSHOT_DIR"))
    shot = std::string(folderForShots) + "/main-window.png";
  // The rows arrive off the user-interface thread: look until four
  // thumbnails show (the list's first rows are no longer plain white).
  QImage image;
  int coloured = 0;
  for (int attempt = 0; attempt < 40 && coloured <= 20; ++attempt) {
    if (attempt) pause(250);
    ASSERT_EQ(std::system(("import -window " + window + " '" + shot + "'").c_str()), 0);
    image = QImage(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());
    coloured = 0;
    for (int x = 10; x < 370; x += 3) {
      QColor pixel = image.pixelColor(x, 100);
      if (std::abs(pixel.red() - pixel.blue()) > 30 || std::abs(pixel.green() - pixel.blue()) > 30) ++coloured;
    }
  }
  EXPECT_GT(coloured, 20) << "no thumbnails in " << shot;
  EXPECT_EQ(image.width(), 975);
  EXPECT_GT(image.height(), 445);
  EXPECT_LT(image.height(), 445 + 40);
  std::cout << "screenshot: " << shot << std::endl;
}
