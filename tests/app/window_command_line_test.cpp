// The window program's command line, and the window program run from a
// terminal: --help and --version without a window, a refused option, and
// no usable display, with their exit statuses.
#include <gtest/gtest.h>

#include "app/window_command_line.h"
#include "support/run_program.h"
#include "support/temp_environment.h"

namespace {
using Action = WindowCommandLine::Action;

// One row of the table: the arguments without the program name, the action they should give, and
// the files after relative names have been resolved.
struct LineCase {
  std::vector<std::string> args;
  Action action;
  std::vector<std::string> files;
};
}  // namespace

TEST(WindowCommandLine, ActionsAndAbsoluteFilesInOrder) {
  // The rows fix the rules. A relative name is joined to the folder passed as second argument, and
  // an absolute path stays as it is. Help and version win even beside file names. After "--" each
  // argument is a file, so "--help" there becomes "/home/u/--help". A lone "-" is a file name too.
  const std::vector<LineCase> cases = {
      {{}, Action::Run, {}},
      {{"a.jpg", "/x/b.png", "sub/c.mp4"}, Action::Run, {"/home/u/a.jpg", "/x/b.png", "/home/u/sub/c.mp4"}},
      {{"--help"}, Action::Help, {}},
      {{"a.jpg", "-h"}, Action::Help, {}},
      {{"--version"}, Action::Version, {}},
      {{"-V", "a.jpg"}, Action::Version, {}},
      {{"--", "--help", "-x.jpg"}, Action::Run, {"/home/u/--help", "/home/u/-x.jpg"}},
      {{"-"}, Action::Run, {"/home/u/-"}},
      {{"--bogus"}, Action::Refuse, {}},
  };
  for (const LineCase& c : cases) {
    WindowCommandLine line = parseWindowCommandLine(c.args, "/home/u");
    EXPECT_EQ(line.action, c.action) << testing::PrintToString(c.args);
    EXPECT_EQ(line.files, c.files) << testing::PrintToString(c.args);
    // Both sides are booleans: an error text must be there exactly when the line is refused, so a
    // message beside a good parse fails as well.
    EXPECT_EQ(line.error.empty(), c.action != Action::Refuse) << line.error;
  }
}

#ifdef PELORIN_GUI_PATH
TEST(WindowProgram, HelpVersionAndNoDisplayEndWithoutAWindow) {
  IsolatedUser user;
  // The lambda captures the user by reference, so the runs share one home and one settings folder.
  auto run = [&](const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> argv = {PELORIN_GUI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // The program's own English words are checked here; the Chinese below.
    std::vector<std::string> english = env;
    english.push_back("PELORIN_GIF_LANGUAGE=en");
    ProgramPlace place{user.root.path(), user.settingsFolder, user.home, english, false};
    return runProgram(argv, place);
  };
  // No display at all, an empty one, and one that nobody answers: exit 1
  // with the message, where Qt itself would abort.
  const std::vector<std::string> noDisplay = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
  ProgramRun help = run({"--help"}, noDisplay);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("usage: pelorin-gif [FILE...]"), std::string::npos) << help.output;
  ProgramRun version = run({"--version"}, noDisplay);
  EXPECT_EQ(version.status, 0);
  // The whole output is compared, so one extra line or a missing line end fails.
  EXPECT_EQ(version.output, windowProgramVersion());
  ProgramRun bogus = run({"--bogus"}, noDisplay);
  EXPECT_EQ(bogus.status, 2);
  EXPECT_NE(bogus.errors.find("unknown option --bogus"), std::string::npos) << bogus.errors;
  struct DisplayCase {
    std::vector<std::string> env;
    const char* reason;
  };
  // The last row names the platform plugin itself, and the reason must still name the display that
  // did not answer.
  for (const DisplayCase& c : std::vector<DisplayCase>{
           {noDisplay, "DISPLAY is not set"},
           {{"DISPLAY=:217", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}, "cannot connect to DISPLAY=:217"},
           {{"DISPLAY=", "WAYLAND_DISPLAY=no-such-wayland-0", "QT_QPA_PLATFORM="},
            "cannot connect to WAYLAND_DISPLAY=no-such-wayland-0"},
           {{"DISPLAY=:217", "QT_QPA_PLATFORM=xcb"}, "cannot connect to DISPLAY=:217"},
       }) {
    ProgramRun start = run({"a.jpg"}, c.env);
    EXPECT_EQ(start.status, 1) << c.reason << start.errors;
    EXPECT_NE(start.errors.find(c.reason), std::string::npos) << start.errors;
    // Whatever the reason, the message must also point to the command-line tool, which needs no
    // display.
    EXPECT_NE(start.errors.find("pelorin-gif-cli"), std::string::npos) << start.errors;
  }
}

TEST(WindowProgram, HelpAndNoDisplaySpeakChinese) {
  IsolatedUser user;
  const std::vector<std::string> chinese = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=",
                                            "PELORIN_GIF_LANGUAGE=zh"};
  // Built by hand here because the lambda of the test above adds the English setting to its runs.
  ProgramPlace place{user.root.path(), user.settingsFolder, user.home, chinese, false};
  ProgramRun help = runProgram({PELORIN_GUI_PATH, "--help"}, place);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("用法: pelorin-gif [文件...]"), std::string::npos) << help.output;
  // An English phrase further down would show that only the usage line was translated.
  EXPECT_EQ(help.output.find("Opens the"), std::string::npos) << help.output;
  ProgramRun bogus = runProgram({PELORIN_GUI_PATH, "--bogus"}, place);
  EXPECT_EQ(bogus.status, 2);
  EXPECT_NE(bogus.errors.find("未知选项 --bogus"), std::string::npos) << bogus.errors;
  ProgramRun start = runProgram({PELORIN_GUI_PATH, "a.jpg"}, place);
  // The status stays the same in both languages; only the words change.
  EXPECT_EQ(start.status, 1);
  EXPECT_NE(start.errors.find("没有可用的显示服务器（未设置 DISPLAY）"), std::string::npos)
      << start.errors;
}
#endif
