// The window program crashes on a real X server: its reporter sends the
// report, shows the crash message in a window ("错误", error icon) and opens
// the crash page only once the person has closed that window; the program
// still ends by the signal.
#include <QColor>
#include <QImage>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "net/crash_report.h"
#include "platform/file_helpers.h"
#include "support/local_http_server.h"
#include "support/private_x_server.h"
#include "support/program_on_screen.h"
#include "support/temp_environment.h"

namespace {
// A visible window whose title is exactly `name` (of any process: the
// reporter is a process of its own), waiting up to `seconds`.
std::string findWindow(const std::string& name, int seconds = 20) {
  for (int i = 0; i <= seconds * 10; ++i) {
    if (i) waitMilliseconds(100);
    std::string id = commandOutput("xdotool search --all --onlyvisible --name '^" + name +
                             "$' 2>/dev/null | head -1");
    if (!id.empty()) return id;
  }
  return "";
}

// Waits for the child, killing it after `seconds`; its wait status.
int waitForEnd(pid_t pid, int seconds) {
  int status = 0;
  for (int i = 0; i < seconds * 100; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    waitMilliseconds(10);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return status;
}

struct Program {
  pid_t pid = -1;
  ~Program() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// Strongly red pixels: the error icon's disc.
int redPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      QColor c = image.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++count;
    }
  return count;
}
}  // namespace

TEST(CrashReporterWindow, ShowsTheMessageInAWindowBeforeThePageOpens) {
  if (!std::getenv("DISPLAY") || commandOutput("command -v xdotool").empty() ||
      commandOutput("command -v import").empty())
    GTEST_SKIP() << "needs an X server (the test command runs Xvfb), xdotool and import";
  // Keys go to whatever has the focus: only this test's windows may be shown.
  usePrivateXServer();
  pid_t windowManager = -1;
  if (!commandOutput("command -v openbox").empty()) {
    windowManager = ::fork();
    if (windowManager == 0) {
      ::execlp("openbox", "openbox", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  IsolatedUser user;
  LocalHttpServer server([](ServerConnection& c) {
    while (c.readRequest())
      if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")) return;
  });
  std::string opened = user.root / "opened.txt";
  std::string browser = user.root / "browser.sh";
  writeText(browser, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n");
  ::chmod(browser.c_str(), 0755);
  std::string log = user.root / "program.log";

  Program program;
  program.pid = ::fork();
  ASSERT_GE(program.pid, 0);
  if (program.pid == 0) {
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("PELORIN_GIF_VENDOR_URL", server.url("").c_str(), 1);
    ::setenv("PELORIN_GIF_BROWSER", browser.c_str(), 1);
    ::execl(PELORIN_GUI_PATH, "pelorin-gif", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_FALSE(findWindow("Reravevodudedovod.*").empty()) << "the main window did not appear";
  waitMilliseconds(500);
  ASSERT_EQ(::kill(program.pid, SIGSEGV), 0);

  std::string box = findWindow("错误");
  ASSERT_FALSE(box.empty()) << "no crash message window\n" << readText(log);
  waitMilliseconds(500);  // drawn
  // The report went first; the page waits for the window to be closed.
  // (The start-up's update check asks the same server.)
  std::string reports;
  for (const ReceivedRequest& request : server.requests())
    if (request.path.rfind("/report_error.asp?", 0) == 0) reports += request.path + "\n";
  EXPECT_NE(reports.find("&label=AppCrash&text=exceptionCode%3A0xb%2C+EIP%3D0x"), std::string::npos)
      << reports;
  EXPECT_FALSE(fileExists(opened)) << readText(opened);

  std::string shot = testing::TempDir() + "/pelorin-gif-crash-message.png";
  if (const char* folder = std::getenv("PELORIN_SCREENSHOT_DIR"))
    shot = std::string(folder) + "/crash-message.png";
  ASSERT_EQ(std::system(("import -window root '" + shot + "'").c_str()), 0);
  std::string boxShot = testing::TempDir() + "/pelorin-gif-crash-message-box.png";
  ASSERT_EQ(std::system(("import -window " + box + " '" + boxShot + "'").c_str()), 0);
  QImage image(QString::fromStdString(boxShot));
  ASSERT_FALSE(image.isNull());
  EXPECT_GT(image.width(), 200);
  EXPECT_GT(redPixels(image), 50) << "no error icon in " << boxShot;
  std::cout << "screenshot: " << shot << std::endl;

  std::system(("xdotool windowactivate --sync " + box + " 2>/dev/null; xdotool windowfocus --sync " +
               box + " key Return").c_str());
  int status = waitForEnd(program.pid, 60);
  program.pid = -1;
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "\n" << readText(log);
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_EQ(readText(opened).rfind(server.url("/app_crash.asp?v=6.2&ecode=0xb&eip=0x"), 0), 0u)
      << readText(opened);
  // The message went to the window, not to standard error.
  EXPECT_EQ(readText(log).find(CrashMessage), std::string::npos) << readText(log);
  if (windowManager > 0) {
    ::kill(windowManager, SIGTERM);
    ::waitpid(windowManager, nullptr, 0);
  }
}
