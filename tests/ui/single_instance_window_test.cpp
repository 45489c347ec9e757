// The real program started from a terminal with files, on an X server of
// the test's own: pictures land in the list, a video opens its import, and a
// second start hands its file to the first window and ends.
#include <QColor>
#include <QImage>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/media_fixtures.h"
#include "support/program_on_screen.h"
#include "support/private_x_server.h"
#include "support/temp_environment.h"

namespace {
std::string findWindow(pid_t pid, const std::string& name, int seconds = 20) {
  for (int i = 0; i <= seconds * 10; ++i) {
    if (i) waitMilliseconds(100);
    std::string id = commandOutput("xdotool search --all --pid " + std::to_string(pid) +
                             " --onlyvisible --name '" + name + "' 2>/dev/null | head -1");
    if (!id.empty()) return id;
  }
  return "";
}

pid_t start(const std::vector<std::string>& files) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    std::vector<char*> argv = {const_cast<char*>("pelorin-gif")};
    for (const std::string& file : files) argv.push_back(const_cast<char*>(file.c_str()));
    argv.push_back(nullptr);
    ::execv(PELORIN_GUI_PATH, argv.data());
    ::_exit(127);
  }
  return pid;
}

// The exit status of `pid`, or -1 while it still runs after `seconds`.
int waitFor(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    waitMilliseconds(100);
  }
  return -1;
}

struct Program {
  pid_t pid = -1;
  ~Program() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// Pixels of the first thumbnail row (y 100) close to the colour.
int thumbnailPixels(const QImage& image, QColor colour) {
  int count = 0;
  for (int x = 5; x < image.width() - 5; ++x) {
    QColor pixel = image.pixelColor(x, 100);
    if (std::abs(pixel.red() - colour.red()) < 40 && std::abs(pixel.green() - colour.green()) < 40 &&
        std::abs(pixel.blue() - colour.blue()) < 40)
      ++count;
  }
  return count;
}

// Looks at the window until `ready` holds for its picture (rows arrive off
// the user-interface thread), at most about 10 s.
QImage shotWhen(const std::string& window, const std::function<bool(const QImage&)>& ready) {
  std::string shot = testing::TempDir() + "/pelorin-gif-command-line.png";
  QImage image;
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (attempt) waitMilliseconds(250);
    if (std::system(("import -window " + window + " '" + shot + "'").c_str()) != 0) continue;
    image = QImage(QString::fromStdString(shot));
    if (!image.isNull() && ready(image)) break;
  }
  return image;
}
}  // namespace

TEST(CommandLineFiles, OpenInTheListAndASecondStartHandsThemOver) {
  if (!std::getenv("DISPLAY") || commandOutput("command -v xdotool").empty())
    GTEST_SKIP() << "needs an X server (the test command runs Xvfb) and xdotool";
  usePrivateXServer();
  IsolatedUser user;
  const std::string folder = user.root / "files";
  makeFolder(folder);
  const std::string red = makeSolidImage(folder, "red.jpg", 320, 240, "#ff0000");
  const std::string green = makeSolidImage(folder, "green.png", 320, 240, "#00ff00");
  const std::string blue = makeSolidImage(folder, "blue.jpg", 320, 240, "#0000ff");
  const std::string clip = folder + "/clip.mp4";
  ASSERT_TRUE(runFfmpeg("-f lavfi -i testsrc=size=160x120:rate=10 -t 1 -pix_fmt yuv420p '" + clip + "'"));

  Program first;
  first.pid = start({red, green, clip});
  const std::string window = findWindow(first.pid, "Reravevodudedovod");
  ASSERT_FALSE(window.empty()) << "the main window did not appear";
  // The pictures are added first, then the video opens its import.
  const std::string import = findWindow(first.pid, "导入视频");
  ASSERT_FALSE(import.empty()) << "the video did not open its import";
  std::system(("xdotool windowfocus --sync " + import + " key Escape").c_str());
  for (int i = 0; i < 100 && !findWindow(first.pid, "导入视频", 0).empty(); ++i) waitMilliseconds(100);
  ASSERT_TRUE(findWindow(first.pid, "导入视频", 0).empty()) << "the import dialog did not close";
  QImage listed = shotWhen(window, [](const QImage& image) {
    return thumbnailPixels(image, Qt::red) > 30 && thumbnailPixels(image, Qt::green) > 30;
  });
  EXPECT_GT(thumbnailPixels(listed, Qt::red), 30);
  EXPECT_GT(thumbnailPixels(listed, Qt::green), 30);
  EXPECT_EQ(thumbnailPixels(listed, Qt::blue), 0);

  // A second start with a file: the first window takes it, the second ends.
  pid_t second = start({blue});
  EXPECT_EQ(waitFor(second, 20), 0);
  QImage handed = shotWhen(window, [](const QImage& image) { return thumbnailPixels(image, Qt::blue) > 30; });
  EXPECT_GT(thumbnailPixels(handed, Qt::blue), 30);
  EXPECT_GT(thumbnailPixels(handed, Qt::red), 30);
  // A start without files only brings the first window to the front.
  pid_t third = start({});
  EXPECT_EQ(waitFor(third, 20), 0);
  EXPECT_EQ(::kill(first.pid, 0), 0) << "the first program ended";
  std::string windows = commandOutput("xdotool search --all --onlyvisible --name Reravevodudedovod 2>/dev/null | wc -l");
  EXPECT_EQ(windows, "1");
}
