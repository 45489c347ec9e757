// pelorin-gif-cli as scripts and terminals expect it: exit statuses, the
// output check before the work, progress on a terminal and into a pipe,
// --quiet, help texts, named codes and the settings checks. The real program
// runs on files made here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "support/image_fixtures.h"
#include "support/run_program.h"
#include "support/temp_environment.h"
#include "video/mp4_test_support.h"

namespace {

namespace fs = std::filesystem;

// The line ends are dropped, and a final newline adds no empty line. Empty text gives no lines,
// and a carriage return would stay in its line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Columns a line takes on a terminal: CJK characters take two.
size_t columns(const std::string& line) {
  size_t width = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    // Plain char may be signed, and then a lead byte such as 0xE5 would be negative and fail the
    // comparison with 0xE0.
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    // Example: "图: 1" has a three-byte character, counted as 2 at its first byte and skipped at
    // the other two, then three ASCII characters, so 5 columns.
    width += c >= 0xE0 ? 2 : 1;        // three-byte sequences here are CJK
  }
  return width;
}

// The search goes on one character after each hit, so overlapping hits would count separately. The
// strings counted in this document cannot overlap themselves.
size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class CliConventionsTest : public testing::Test {
protected:
  // The members are initialised before this body runs, so both paths are ready when their folders
  // are made.
  CliConventionsTest() {
    quietLibraries();
    makeFolder(config);
    makeFolder(temporary);
  }

  // The tool with the test's settings store and a temporary folder of its
  // own, so that anything it leaves there is seen.
  ProgramRun cli(std::vector<std::string> args) {
    args.insert(args.begin(), PELORIN_CLI_PATH);
    // The last field is true only in the read-only folder test, where the tool has to run as the
    // unprivileged user.
    ProgramPlace place{folder.path(), config, "", {"TMPDIR=" + temporary}, false};
    return runProgram(args, place);
  }

  // A failed conversion is recorded but does not stop the test; the path comes back either way.
  std::string image(const std::string& name, const std::string& source) {
    const std::string path = folder / name;
    EXPECT_TRUE(runConvert(source + " '" + path + "'")) << source;
    return path;
  }

  // What the runs left in their temporary folder.
  std::vector<std::string> leftInTemporary() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(temporary))
      names.push_back(item.path().filename().string());
    return names;
  }

  // Starts the tool with standard error into a pipe, sends `signal` once
  // `trigger` was printed, and gives the exit status and what it printed.
  ProgramRun interruptWhen(std::vector<std::string> args, const std::string& trigger, int signal) {
    args.insert(args.begin(), PELORIN_CLI_PATH);
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    // putenv keeps the pointer and makes no copy, so these strings must stay alive and unchanged
    // until execv. They are built before the fork, which leaves the child little to do.
    const std::string configVariable = "PELORIN_GIF_CONFIG_DIR=" + config;
    const std::string temporaryVariable = "TMPDIR=" + temporary;
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not grow or change from here on.
    // The null pointer ends the list, as execv requires.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      // Standard error becomes the write end of the pipe, and that copy stays open across execv.
      dup2(pipeFds[1], 2);
      close(pipeFds[0]);
      // Standard output is thrown away, so only standard error is returned to the caller.
      dup2(open("/dev/null", O_WRONLY), 1);
      putenv(const_cast<char*>(configVariable.c_str()));
      putenv(const_cast<char*>(temporaryVariable.c_str()));
      execv(argv[0], argv.data());
      // Reached only when execv fails. _exit skips the exit handlers and buffered output that the
      // child copied from the test process; 127 is the shell's status for a command that cannot be
      // run.
      _exit(127);
    }
    // The parent must give up its write end, or the read loop would never see the end of the pipe
    // and would hang.
    close(pipeFds[1]);
    ProgramRun run;
    bool sent = false;
    char buffer[4096];
    // Reading goes on after the signal until the tool closes the pipe. That collects its closing
    // message and keeps it from blocking on a full pipe.
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
      run.errors.append(buffer, static_cast<size_t>(got));
      // The search covers the text so far and not just the new piece, since a read may end in the
      // middle of the trigger. The flag makes sure that one signal is sent, however often the
      // trigger is still found.
      if (!sent && run.errors.find(trigger) != std::string::npos) {
        kill(pid, signal);
        sent = true;
      }
    }
    close(pipeFds[0]);
    int status = 0;
    // Collects the child, so that no zombie stays behind and its status can be read.
    waitpid(pid, &status, 0);
    // Without the trigger no signal went out, and the status would be that of an undisturbed run.
    EXPECT_TRUE(sent) << "never saw \"" << trigger << "\" in\n" << run.errors;
    // The tool must catch the signal and exit by itself. Being killed by SIGINT would also come
    // out as 130 in the next line, so the status alone could not tell the two apart.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
  }

  // Must be declared before the two paths, because members are initialised in the order of their
  // declaration and both paths are built from it.
  TempFolder folder;
  std::string config = folder / "config";
  std::string temporary = folder / "tmp";
};

// Status 0 means the file was written, 1 that the work failed on its input, and 2 that the command
// line was not accepted. A refused settings value counts as 2.
TEST_F(CliConventionsTest, ExitStatuses) {
  // The tool's own words in English; the language test checks them in Chinese.
  ScopedEnvironment english;
  // Set in the test's own process for the tool to inherit, since the helper passes only TMPDIR as
  // an extra variable.
  english.set("PELORIN_GIF_LANGUAGE", "en");
  const std::string rose = image("rose.png", "rose:");
  const std::string notes = folder / "notes.png";
  // The name says PNG but the content is text, so the tool can find the fault only by looking into
  // the file.
  writeBytes(notes, "not a picture\n");
  const std::string gif = folder / "out.gif";
  const std::string mp4 = folder / "out.mp4";
  struct Case {
    std::vector<std::string> args;
    int status;
    bool writes;  // the target holds a new file afterwards
    const char* printed;
  };
  // --skip-bad needs at least one good image: with rose and notes it writes the file and reports
  // the bad one, with notes alone it fails with status 1.
  const Case cases[] = {
      {{"gif", "-o", gif, rose, rose}, 0, true, "wrote " },
      {{"gif", "-o", gif, rose, notes}, 1, false,
       "1 of 2 images cannot be used; nothing was written (--skip-bad goes on without them)"},
      {{"gif", "--skip-bad", "-o", gif, rose, notes}, 0, true, "Unknown image"},
      {{"gif", "--skip-bad", "-o", gif, notes}, 1, false, "none of the images can be used"},
      {{"mp4", "-o", mp4, rose, notes}, 1, false, "1 of 2 images cannot be used"},
      {{"mp4", "--skip-bad", "-o", mp4, notes, rose}, 0, true, "wrote "},
      {{"gif", "--no-such-option", "-o", gif, rose}, 2, false, "unknown option"},
      {{"frobnicate"}, 2, false, "unknown command \"frobnicate\""},
      {{"settings", "--set", "mp4_save_quality=9"}, 2, false, "allowed: 1 (highest) to 4"},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& arg : c.args) what += arg + " ";
    SCOPED_TRACE(what);
    // Both targets are filled again before each row. Otherwise a file written by an earlier row
    // could pass for the result of this one.
    writeBytes(gif, "keep me");
    writeBytes(mp4, "keep me");
    const ProgramRun run = cli(c.args);
    EXPECT_EQ(run.status, c.status) << run.errors;
    EXPECT_NE(run.errors.find(c.printed), std::string::npos) << run.errors;
    // Rows for other commands than mp4 look at the GIF. That also covers the settings row and the
    // unknown command, which must leave it alone.
    const std::string target = c.args.size() > 1 && c.args[0] == "mp4" ? mp4 : gif;
    EXPECT_EQ(readText(target) != "keep me", c.writes);
  }
  // Checked once after the loop, so it covers what any of the rows may have left, failed runs
  // included.
  EXPECT_TRUE(leftInTemporary().empty());
}

// Ctrl+C and termination requests while the images are read, while the
// transitions are made and while the export runs: a clean stop, the
// shell's 128 + signal, no output file, nothing left in the temporary folder.
TEST_F(CliConventionsTest, InterruptsStopCleanlyInEveryStage) {
  // A large photo used many times keeps each stage busy, so that the signal arrives while the
  // stage is still running.
  const std::string photo = image("photo.jpg", "-size 1200x900 plasma:");
  const std::string gif = folder / "out.gif";
  const std::string mp4 = folder / "out.mp4";
  struct Case {
    const char* command;
    const char* stage;
    int transitions;
    int images;
    const char* trigger;
    int signal;
  };
  // The triggers copy the progress texts to the letter. The export stage pads its count to the
  // width of the total, hence two spaces before "1 / 60", while the reading stage does not pad.
  const Case cases[] = {
      {"gif", "reading", 0, 60, "读取图片: 1 / 60", SIGINT},
      {"gif", "transitions", 9, 8, "创建过渡动画: 1 / 8", SIGINT},
      {"gif", "transitions", 9, 8, "创建过渡动画: 1 / 8", SIGTERM},
      {"gif", "export", 0, 60, "加载图片:  1 / 60", SIGTERM},
      {"mp4", "reading", 0, 60, "读取图片: 1 / 60", SIGTERM},
      {"mp4", "transitions", 9, 8, "创建过渡动画: 1 / 8", SIGINT},
      {"mp4", "export", 0, 60, "处理图片:  1 / 60", SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.stage + " " + strsignal(c.signal));
    writeBytes(gif, "keep me");
    writeBytes(mp4, "keep me");
    std::vector<std::string> args = {c.command, "-o", std::string(c.command) == "gif" ? gif : mp4,
                                     "--size", "400x300"};
    // Zero transitions leaves the option out, so those rows run with the tool's default.
    if (c.transitions) args.insert(args.end(), {"--transitions", std::to_string(c.transitions)});
    args.insert(args.end(), static_cast<size_t>(c.images), photo);
    const ProgramRun run = interruptWhen(args, c.trigger, c.signal);
    // SIGINT is 2 and SIGTERM is 15, so the rows expect 130 and 143.
    EXPECT_EQ(run.status, 128 + c.signal) << run.errors;
    EXPECT_NE(run.errors.find("已停止；没有写入文件"), std::string::npos) << run.errors;
    // "加载图片" is a progress text of the export, so in the two earlier stages its absence shows that
    // the tool stopped before going on.
    if (std::string(c.stage) != "export") {
      EXPECT_EQ(run.errors.find("加载图片"), std::string::npos) << "the export started";
    }
    // The old content must survive in both files, so a target may not be emptied or replaced
    // before the export is complete.
    EXPECT_EQ(readText(gif), "keep me");
    EXPECT_EQ(readText(mp4), "keep me");
    EXPECT_EQ(leftInTemporary(), std::vector<std::string>{});
    // Leftovers are also looked for beside the target, not just in the temporary folder.
    for (const auto& item : fs::directory_iterator(folder.path()))
      EXPECT_EQ(item.path().filename().string().find(".pelorin-gif"), std::string::npos);
  }
}

TEST_F(CliConventionsTest, InterruptedVideoImportExitsWithTheSignal) {
  const std::string clip = folder / "long.mp4";
  // A minute at 25 frames a second is 1500 frames, so the import is still far from done when its
  // first progress text triggers the signal.
  ASSERT_EQ(runProgram({"ffmpeg", "-loglevel", "quiet", "-f", "lavfi", "-i",
                        "testsrc=duration=60:size=320x240:rate=25", clip},
                       {folder.path(), "", "", {}, false})
                .status,
            0);
  const ProgramRun run =
      interruptWhen({"import", clip, "-o", folder / "frames"}, "导入图片: ", SIGINT);
  EXPECT_EQ(run.status, 130) << run.errors;
  // The stop message must appear and the completion message must not, since a run that finished
  // anyway would not have obeyed the signal.
  EXPECT_NE(run.errors.find("图片导入已停止！"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("图片导入完成！"), std::string::npos) << run.errors;
}

TEST_F(CliConventionsTest, MissingOutputFolderFailsBeforeAnyFrame) {
  // The tool's own words in English; the language test checks them in Chinese.
  ScopedEnvironment english;
  english.set("PELORIN_GIF_LANGUAGE", "en");
  const std::string rose = image("rose.png", "rose:");
  for (const char* command : {"gif", "mp4"}) {
    SCOPED_TRACE(command);
    const std::string target = folder / "none/out." + command;
    const ProgramRun run = cli({command, "-o", target, rose});
    EXPECT_EQ(run.status, 1);
    // The message must give the target as the user wrote it and the folder that is at fault, with
    // the system's own words for the error.
    EXPECT_NE(run.errors.find(std::string("pelorin-gif-cli ") + command + ": cannot create \"" +
                              target + "\": " + folder / "none: No such file or directory"),
              std::string::npos)
        << run.errors;
    // The image is good, so without the early check the reading stage would start and print this
    // text.
    EXPECT_EQ(run.errors.find("reading images"), std::string::npos) << run.errors;
  }
  // A file where the folder should be.
  writeBytes(folder / "plain", "x");
  // Here a part of the path exists but is a plain file, so the system reports a different error
  // than for a missing folder.
  const ProgramRun run = cli({"gif", "-o", folder / "plain/out.gif", rose});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find(folder / "plain: Not a directory"), std::string::npos) << run.errors;
}

// Root writes wherever it likes, so as root the tool runs as the
// unprivileged user, for whom the folder's permission bits count.
TEST_F(CliConventionsTest, ReadOnlyOutputFolderFailsBeforeAnyFrameAndKeepsTheTarget) {
  // The tool's own words in English; the language test checks them in Chinese.
  ScopedEnvironment english;
  english.set("PELORIN_GIF_LANGUAGE", "en");
  UnprivilegedFolder place(PELORIN_CLI_PATH);
  const std::string settings = place.makeFolder("config");
  // The tool gets a temporary folder of its own here, so that the locked output folder is the only
  // obstacle in the run.
  const std::string tmp = place.makeFolder("tmp", 0700);
  const std::string rose = place.path() + "/rose.png";
  ASSERT_TRUE(runConvert("rose: '" + rose + "'"));
  ::chmod(rose.c_str(), 0644);
  const std::string locked = place.makeFolder("locked", 0755);
  for (const char* name : {"out.gif", "out.mp4"}) {
    // The old targets have to be written before the folder is locked below, because afterwards an
    // ordinary user could not create them.
    writeBytes(locked + "/" + name, "old target");
    // The user who runs the tool owns the files and may write to them, so a refusal can come only
    // from the folder's permission bits.
    place.giveToRunUser(locked + "/" + name);
    ::chmod((locked + "/" + name).c_str(), 0644);
  }
  ::chmod(locked.c_str(), 0555);
  for (const char* command : {"gif", "mp4"}) {
    SCOPED_TRACE(command);
    const std::string target = locked + "/out." + command;
    // The last field asks for the run as the unprivileged user. The settings and temporary folders
    // come from the same place as the program.
    ProgramPlace where{folder.path(), settings, "", {"TMPDIR=" + tmp, "PELORIN_GIF_LANGUAGE=en"}, true};
    const ProgramRun run = runProgram({place.program(), command, "-o", target, rose}, where);
    // Where the switch of user is not possible the test says nothing about permissions, so it is
    // skipped and not failed.
    if (run.status == CannotDropPrivilegesStatus)
      GTEST_SKIP() << "cannot switch to user " << UnprivilegedUserId;
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("cannot create \"" + target + "\": " + locked + ": Permission denied"),
              std::string::npos)
        << run.errors;
    // The refusal must come before the images are read, not after the work is done.
    EXPECT_EQ(run.errors.find("reading images"), std::string::npos) << run.errors;
    EXPECT_EQ(readText(target), "old target");
  }
  // A probe or partial file left by the check would show up as a third name.
  std::vector<std::string> inLocked;
  for (const auto& item : fs::directory_iterator(locked))
    inLocked.push_back(item.path().filename().string());
  // A directory iterator gives no particular order, so the names are sorted before they are
  // compared.
  std::sort(inLocked.begin(), inLocked.end());
  EXPECT_EQ(inLocked, (std::vector<std::string>{"out.gif", "out.mp4"}));
  ::chmod(locked.c_str(), 0755);
}

// Under a pseudo-terminal the progress is one line rewritten in place, with
// the stage, the count, a bar, the percentage and the time left.
TEST_F(CliConventionsTest, ProgressOnATerminalIsOneLineRewrittenInPlace) {
  const std::string plasma = image("plasma.png", "-size 200x150 plasma:");
  const std::string gif = folder / "out.gif";
  // Two transitions follow each of the 12 images, the last one included, so the result has 12 * (1
  // + 2) = 36 frames, the number expected in the summary below.
  std::vector<std::string> args = {PELORIN_CLI_PATH, "gif", "-o", gif, "--transitions", "2"};
  args.insert(args.end(), 12, plasma);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string configVariable = "PELORIN_GIF_CONFIG_DIR=" + config;
  const std::string temporaryVariable = "TMPDIR=" + temporary;
  int terminal = -1;
  // The size is given to the pseudo-terminal before the tool starts, so the tool can read 80
  // columns from it at once.
  struct winsize size = {};
  size.ws_col = 80;
  size.ws_row = 24;
  // The child gets the new terminal as standard input, output and error, so the text read back
  // holds both output streams.
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    putenv(const_cast<char*>(configVariable.c_str()));
    putenv(const_cast<char*>(temporaryVariable.c_str()));
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string shown;
  char buffer[4096];
  // The terminal's end gives EIO once the program has ended.
  for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;)
    shown.append(buffer, static_cast<size_t>(got));
  close(terminal);
  int status = 0;
  // The loop above ends when the program closes the terminal; its status still has to be collected
  // before it can be checked.
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << shown;

  const size_t summary = shown.find("pelorin-gif-cli gif: 已写入 " + gif + ": 36 帧, ");
  ASSERT_NE(summary, std::string::npos) << shown;
  // The part before the summary holds only progress, so the counts below are not disturbed by the
  // summary's own line end.
  const std::string progress = shown.substr(0, summary);
  // One line: rewritten with a carriage return and a clear to its end, and
  // ended once before the summary (the terminal shows "\r\n" for it).
  EXPECT_GE(countOf(progress, "\r"), 6u) << progress;
  // The clear removes the rest of a longer earlier state; without it, old characters would stay
  // behind a shorter new one.
  EXPECT_GE(countOf(progress, "\033[K"), 6u) << progress;
  // More than one line end would mean that the progress scrolled instead of staying on its line.
  EXPECT_EQ(countOf(progress, "\n"), 1u) << progress;
  for (const char* stage : {"读取图片: ", "创建过渡动画: ", "加载图片: ", "处理图片: ",
                            "正在生成gif动态图..."})
    EXPECT_NE(progress.find(stage), std::string::npos) << stage;
  // The reading stage counts the 12 images given, while the export counts the 36 frames made from
  // them.
  EXPECT_NE(progress.find("读取图片: 12 / 12 ["), std::string::npos) << progress;
  EXPECT_NE(progress.find("处理图片: 36 / 36 [####"), std::string::npos) << progress;
  EXPECT_NE(progress.find("] 100% "), std::string::npos) << progress;
  EXPECT_NE(progress.find(" 剩余 "), std::string::npos) << progress;
  // Every state of the line fits the 80 columns of the terminal.
  std::string state;
  // Each carriage return or line end closes one state, which is then measured. The clear sequence
  // is measured as three columns although it shows nothing, so the check is slightly stricter than
  // the real width.
  for (char c : progress) {
    if (c == '\r' || c == '\n') {
      EXPECT_LE(columns(state), 80u) << state;
      state.clear();
    } else {
      state += c;
    }
  }
}

// Into a pipe or file: the stage texts as lines, the first and last of each
// stage, and in between at most four a second.
TEST_F(CliConventionsTest, ProgressIntoAPipeIsAFewLinesASecond) {
  // Tiny images make the 400 steps go by quickly, so printing a line for each step would go far
  // over the limit.
  const std::string tiny = image("tiny.png", "-size 16x16 plasma:");
  const std::string gif = folder / "out.gif";
  std::vector<std::string> args = {"gif", "-o", gif};
  args.insert(args.end(), 400, tiny);
  const auto started = std::chrono::steady_clock::now();
  const ProgramRun run = cli(args);
  // The measured time sets the number of lines allowed below. A run of 2.6 s may print 8 + 10 + 4
  // = 22 lines, the product 10.4 being cut to 10 and the last 4 being slack.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_EQ(run.status, 0) << run.errors;
  const std::vector<std::string> lines = linesOf(run.errors);
  // Rewriting in place is for terminals; in a log file the carriage returns would run the states
  // together.
  EXPECT_EQ(run.errors.find('\r'), std::string::npos);
  // Whole lines are compared, so the padding counts: the export stages write "  1 / 400" to the
  // width of the total, the reading stage writes "1 / 400".
  for (const char* line : {"读取图片: 1 / 400", "读取图片: 400 / 400",
                           "加载图片:   1 / 400", "加载图片: 400 / 400", "处理图片:   1 / 400",
                           "处理图片: 400 / 400", "优化图片...", "正在生成gif动态图..."})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  // Seven first-or-last lines of the stages, the summary, four a second.
  EXPECT_LE(lines.size(), 8 + static_cast<size_t>(4 * seconds) + 4) << run.errors;
  // rfind with position 0 looks only at the start of the line. One frame per image is expected,
  // since no transitions are asked for.
  EXPECT_EQ(lines.back().rfind("pelorin-gif-cli gif: 已写入 " + gif + ": 400 帧, ", 0), 0u)
      << lines.back();
}

TEST_F(CliConventionsTest, QuietPrintsErrorsOnly) {
  const std::string rose = image("rose.png", "rose:");
  const std::string notes = folder / "notes.png";
  writeBytes(notes, "not a picture\n");
  for (const char* quiet : {"-q", "--quiet"}) {
    for (const char* command : {"gif", "mp4"}) {
      SCOPED_TRACE(std::string(command) + " " + quiet);
      const std::string target = folder / "out." + command;
      // One transition is asked for so that this stage runs too and has to stay silent like the
      // others.
      ProgramRun run = cli({command, quiet, "-o", target, "--transitions", "1", rose, rose});
      EXPECT_EQ(run.status, 0);
      // Even the summary line is left out, so a script that succeeds sees nothing at all on
      // standard error.
      EXPECT_EQ(run.errors, "");
      EXPECT_TRUE(fs::exists(target));
      // The same command with a bad image must still speak: once about the image and once about
      // the failed run.
      run = cli({command, quiet, "-o", target, rose, notes});
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.errors.find("无法识别的图片"), std::string::npos) << run.errors;
      EXPECT_NE(run.errors.find("无法使用"), std::string::npos) << run.errors;
    }
  }
  // The import's closing message only informs; its failure is an error.
  const std::string clip = folder / "clip.mp4";
  // Ten frames a second give each frame 0.1 s, which the import prints after the file name as
  // "0.100".
  ASSERT_EQ(runProgram({"ffmpeg", "-loglevel", "quiet", "-f", "lavfi", "-i",
                        "testsrc=duration=1:size=64x48:rate=10", clip},
                       {folder.path(), "", "", {}, false})
                .status,
            0);
  ProgramRun imported = cli({"import", "-q", clip, "-o", folder / "frames"});
  EXPECT_EQ(imported.status, 0) << imported.errors;
  EXPECT_EQ(imported.errors, "");
  // The list of frames is the result of the command and goes to standard output, so the quiet
  // option does not touch it.
  EXPECT_NE(imported.output.find(".jpg 0.100"), std::string::npos) << imported.output;
  // The same import without the option shows that the closing message exists, so its absence above
  // means something.
  ProgramRun shown = cli({"import", clip, "-o", folder / "frames2"});
  EXPECT_NE(shown.errors.find("图片导入完成！"), std::string::npos) << shown.errors;
  ProgramRun missing = cli({"import", "-q", folder / "missing.mp4", "-o", folder / "frames"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.errors.find(folder / "missing.mp4"), std::string::npos) << missing.errors;
}

TEST_F(CliConventionsTest, HelpGoesToStandardOutputAndFitsEightyColumns) {
  // The help's English words are checked here; in Chinese it is checked by
  // the language test.
  ScopedEnvironment english;
  english.set("PELORIN_GIF_LANGUAGE", "en");
  struct Case {
    std::vector<std::string> args;
    const char* starts;
  };
  // No argument at all counts as a request for help, with status 0. Help also wins over an
  // otherwise incomplete gif command.
  const Case cases[] = {
      {{"--help"}, "usage: pelorin-gif-cli COMMAND"},
      {{}, "usage: pelorin-gif-cli COMMAND"},
      {{"-h"}, "usage: pelorin-gif-cli COMMAND"},
      {{"help"}, "usage: pelorin-gif-cli COMMAND"},
      {{"gif", "--help"}, "usage: pelorin-gif-cli gif -o OUT.gif"},
      {{"gif", "-o", "x.gif", "-h"}, "usage: pelorin-gif-cli gif -o OUT.gif"},
      {{"help", "gif"}, "usage: pelorin-gif-cli gif -o OUT.gif"},
      {{"mp4", "--help"}, "usage: pelorin-gif-cli mp4 -o OUT.mp4"},
      {{"import", "--help"}, "usage: pelorin-gif-cli import FILE"},
      {{"settings", "--help"}, "usage: pelorin-gif-cli settings"},
      {{"check-update", "--help"}, "usage: pelorin-gif-cli check-update"},
  };
  for (const Case& c : cases) {
    // The label shows the first and the last argument; the check for an empty list keeps it from
    // reading an element that is not there.
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0] + (c.args.size() > 1 ? " " + c.args.back() : ""));
    const ProgramRun run = cli(c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output.rfind(c.starts, 0), 0u) << run.output;
    // Measured in columns and not in bytes, so a character of several bytes is not counted by its
    // length.
    for (const std::string& line : linesOf(run.output)) EXPECT_LE(columns(line), 80u) << line;
  }
  const std::string usage = cli({"--help"}).output;
  // Each command must be found further on than the one before, which fixes their order in the
  // list. The newline and two spaces in the search texts match entries of the list, not mentions
  // inside a sentence.
  size_t last = 0;
  for (const char* command : {"\n  gif ", "\n  mp4 ", "\n  import ", "\n  settings ",
                              "\n  check-update "}) {
    const size_t at = usage.find(command);
    ASSERT_NE(at, std::string::npos) << command;
    EXPECT_GT(at, last) << command << " is out of order";
    last = at;
  }
  // This command name must stay out of the general help.
  EXPECT_EQ(usage.find("crash-report"), std::string::npos);
  const ProgramRun version = cli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "pelorin-gif-cli 6.2\n");
}

// Every option of gif and mp4 says its default; mp4 lists only its own.
TEST_F(CliConventionsTest, EveryOptionStatesItsDefault) {
  // The tool's own words in English; the language test checks them in Chinese.
  ScopedEnvironment english;
  english.set("PELORIN_GIF_LANGUAGE", "en");
  for (const char* command : {"gif", "mp4"}) {
    SCOPED_TRACE(command);
    const std::string help = cli({command, "--help"}).output;
    std::vector<std::string> blocks;  // an option's line and its continuation lines
    for (const std::string& line : linesOf(help)) {
      // A line starting with two spaces and a dash opens a block, and one with at least six spaces
      // is joined to the block before it. Thus a default stated on a later line still counts for
      // its option.
      if (line.rfind("  -", 0) == 0) blocks.push_back(line);
      else if (!blocks.empty() && line.rfind("      ", 0) == 0) blocks.back() += line;
    }
    // If the layout changed and no blocks were found, the loop below would check nothing and pass;
    // this count prevents that.
    EXPECT_GE(blocks.size(), 20u);
    for (const std::string& block : blocks) {
      // The output option and the bare "--" are left out, as they have no default to state.
      if (block.rfind("  -o,", 0) == 0 || block.rfind("  --  ", 0) == 0) continue;
      EXPECT_NE(block.find("default"), std::string::npos) << block;
    }
    for (const char* shown : {"--font-size N", "(default 20)", "(default white-outline)",
                              "white-outline", "bottom-centre", "--transparency-dither",
                              "--font FONT", "--skip-bad", "--quiet", "--transitions"})
      EXPECT_NE(help.find(shown), std::string::npos) << shown;
    const bool gif = std::string(command) == "gif";
    // Comparing two booleans checks both directions: the option must be in the help of gif and
    // must be missing from that of mp4. The last two lines do the reverse.
    EXPECT_EQ(help.find("--loop") != std::string::npos, gif);
    EXPECT_EQ(help.find("--uniformity") != std::string::npos, gif);
    EXPECT_EQ(help.find("--quality") != std::string::npos, !gif);
    EXPECT_EQ(help.find("--profile") != std::string::npos, !gif);
  }
}

// Colour and position codes by name give the same file as by number; a
// different name gives a different file, an unknown one the allowed names.
TEST_F(CliConventionsTest, NamedCodesMeanTheirNumbers) {
  // The tool's own words in English; the language test checks them in Chinese.
  ScopedEnvironment english;
  english.set("PELORIN_GIF_LANGUAGE", "en");
  const std::string photo = image("photo.png", "-size 120x80 plasma:");
  const std::string logo = image("logo.png", "-size 12x12 xc:red");
  // Each call writes to the same file name and returns its bytes, so two results can differ only
  // through the options.
  const auto made = [&](const std::vector<std::string>& options) {
    std::vector<std::string> args = {"gif", "-o", folder / "named.gif"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(photo);
    const ProgramRun run = cli(args);
    EXPECT_EQ(run.status, 0) << run.errors;
    return readText(folder / "named.gif");
  };
  struct Pair {
    // The first two must give equal bytes and the third different ones. Without the third, options
    // that were simply ignored would pass as equal.
    std::vector<std::string> named, numbered, other;
  };
  // The second pair also uses the form with an equals sign, which must mean the same as two
  // separate arguments.
  std::vector<Pair> pairs = {
      {{"--logo", logo, "--logo-position", "top-left"},
       {"--logo", logo, "--logo-position", "0"},
       {"--logo", logo, "--logo-position", "bottom-right"}},
      {{"--logo", logo, "--logo-position", "centre"},
       {"--logo", logo, "--logo-position=5"},
       {"--logo", logo, "--logo-position", "top-right"}},
  };
  // A trial run decides whether captions can be drawn here. When it fails, the caption pairs are
  // left out and the logo pairs are still checked.
  const bool captions = !cli({"gif", "-o", folder / "probe.gif", "--caption", "x", photo}).status;
  if (captions) {
    pairs.push_back({{"--caption", "Hi 你好", "--text-colour", "pink-outline",
                      "--caption-position", "bottom-centre"},
                     {"--caption", "Hi 你好", "--text-colour", "8", "--caption-position", "4"},
                     {"--caption", "Hi 你好", "--text-colour", "green", "--caption-position",
                      "top-left"}});
    // The Chinese name of a colour is accepted as well and must give the same file as its number.
    pairs.push_back({{"--caption", "Hi", "--text-colour", "粉字描边"},
                     {"--caption", "Hi", "--text-colour", "8"},
                     {"--caption", "Hi", "--text-colour", "blue"}});
    // The main window's caption defaults: font size 20, "白字描边".
    pairs.push_back({{"--caption", "Hi"},
                     {"--caption", "Hi", "--font-size", "20", "--text-colour", "white-outline"},
                     {"--caption", "Hi", "--font-size", "12", "--text-colour", "white"}});
  }
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.named[pair.named.size() - 1]);
    const std::string named = made(pair.named);
    EXPECT_EQ(named, made(pair.numbered));
    EXPECT_NE(named, made(pair.other));
  }
  for (const char* option : {"--text-colour", "--caption-position", "--logo-position"}) {
    const ProgramRun run = cli({"gif", "-o", folder / "x.gif", option, "purple", photo});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find(std::string(option) + ": bad value \"purple\"; allowed: "),
              std::string::npos)
        << run.errors;
    // Each option must list its own names: colours for the text colour, places for the two
    // positions.
    EXPECT_NE(run.errors.find(std::string(option) == "--text-colour" ? "white-outline"
                                                                     : "bottom-centre"),
              std::string::npos)
        << run.errors;
  }
}

// --font takes a caption font's name, a font file or a fontconfig family.
TEST_F(CliConventionsTest, FontByFileOrFamily) {
  // The tool's own words in English; the language test checks them in Chinese.
  ScopedEnvironment english;
  english.set("PELORIN_GIF_LANGUAGE", "en");
  const std::string photo = image("photo.png", "-size 120x80 xc:gray");
  // Takes the first of the two files that exists; an empty string means that neither is there, and
  // the test is then skipped.
  const std::string fontFile = [] {
    for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"})
      if (fs::exists(path)) return std::string(path);
    return std::string();
  }();
  if (fontFile.empty()) GTEST_SKIP() << "no known font file installed";
  const auto caption = [&](const std::string& font) {
    return cli({"gif", "-o", folder / "font.gif", "--caption", "Hello", "--font", font, photo});
  };
  ProgramRun byFile = caption(fontFile);
  ASSERT_EQ(byFile.status, 0) << byFile.errors;
  const std::string fromFile = readText(folder / "font.gif");
  // The family has to belong to the file found above, or the two results could not be equal.
  // "dejavu sans" is in lower case, so the case of the letters must not matter.
  const std::string family = fontFile.find("DejaVu") != std::string::npos ? "dejavu sans"
                                                                          : "WenQuanYi Zen Hei";
  ProgramRun byFamily = caption(family);
  ASSERT_EQ(byFamily.status, 0) << byFamily.errors;
  // Equal bytes show that the name and the file led to the same font.
  EXPECT_EQ(readText(folder / "font.gif"), fromFile);
  // Drawn with the font: not the same as no caption at all.
  ASSERT_EQ(cli({"gif", "-o", folder / "plain.gif", photo}).status, 0);
  EXPECT_NE(readText(folder / "plain.gif"), fromFile);
  // An unknown family and a path that does not exist get the same refusal, with status 2 and no
  // other font put in their place.
  for (const std::string& unknown : {std::string("No Such Family 123"), folder / "none.ttf"}) {
    const ProgramRun run = caption(unknown);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("--font: \"" + unknown + "\" is neither"), std::string::npos)
        << run.errors;
  }
}

// A value the program would not load as given is refused with the allowed
// values and a non-zero status, and nothing of that call is written.
TEST_F(CliConventionsTest, SettingsRefuseValuesTheProgramWouldNotLoad) {
  // The tool's own words in English; the language test checks them in Chinese.
  ScopedEnvironment english;
  english.set("PELORIN_GIF_LANGUAGE", "en");
  struct Case {
    const char* assignment;
    const char* allowed;
  };
  // Most rows lie just outside or well beyond a range. The one with 0.123456789 is inside its
  // range and is refused for its length alone.
  const Case cases[] = {
      {"gif_default_frame_delay=abc", "seconds from 0 to 60"},
      {"gif_default_frame_delay=-1", "seconds from 0 to 60"},
      {"gif_default_frame_delay=60.5", "seconds from 0 to 60"},
      {"gif_default_frame_delay=99999999", "seconds from 0 to 60"},
      {"gif_default_frame_delay=1e30", "seconds from 0 to 60"},
      {"gif_default_frame_delay=0.123456789", "at most 8 characters"},
      {"mp4_save_quality=0", "1 (highest) to 4 (lowest)"},
      {"mp4_save_quality=5", "1 (highest) to 4 (lowest)"},
      {"h264_profile=3", "0 baseline, 1 main, 2 high"},
      {"h264_profile=-1", "0 baseline, 1 main, 2 high"},
      {"gif_bg_fill_color=4", "0 transparent, 1 white, 2 black"},
      {"gif_default_file_name=3", "0 empty, 1 the current time"},
      {"watermark_margin_left=5000", "1 to 4999"},
      {"watermark_margin_top=0", "1 to 4999"},
      {"gif_completed_alert=2", "0 or 1"},
      {"screen_record_file_format=2", "0 JPG, 1 PNG"},
      {"screen_record_jpg_compression_quality=101", "1 to 100"},
      {"file_dlg_choose_image=/no/such/folder", "an existing folder"},
      {"file_dlg_choose_logo=.", "by its absolute path"},
      {"vendor_url=ftp://example.org", "an http:// or https:// address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assignment);
    // The part before the equals sign is the name of the setting, which the message and the later
    // reads need.
    const std::string name = std::string(c.assignment).substr(0, std::string(c.assignment).find('='));
    // Read before the attempt, so the test need not know the default of each setting.
    const std::string before = cli({"settings", "--get", name}).output;
    // A valid assignment stands before the bad one on purpose: if values were written one by one,
    // it would be stored before the refusal.
    const ProgramRun run = cli({"settings", "--set", "h264_profile=1", "--set", c.assignment});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find(name + " cannot be \""), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("; allowed: "), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(c.allowed), std::string::npos) << run.errors;
    EXPECT_EQ(cli({"settings", "--get", name}).output, before);
    // 2 is the value while nothing has been stored; reading 1 would show that the first half of
    // the call was kept.
    EXPECT_EQ(cli({"settings", "--get", "h264_profile"}).output, "2\n") << "half written";
  }
}

TEST_F(CliConventionsTest, SettingsTakeSeveralValuesAndGiveOne) {
  // The tool's own words in English; the language test checks them in Chinese.
  ScopedEnvironment english;
  english.set("PELORIN_GIF_LANGUAGE", "en");
  // Three settings in one call, written in both forms of the option, must all be stored.
  const ProgramRun set = cli({"settings", "--set", "h264_profile=0", "--set=mp4_save_quality=4",
                              "--set", "gif_default_frame_delay=0.5"});
  ASSERT_EQ(set.status, 0) << set.errors;
  EXPECT_EQ(cli({"settings", "--get", "h264_profile"}).output, "0\n");
  EXPECT_EQ(cli({"settings", "--get=mp4_save_quality"}).output, "4\n");
  EXPECT_EQ(cli({"settings", "--get", "gif_default_frame_delay"}).output, "0.5\n");
  // Only the status is checked, as no particular folder is expected.
  EXPECT_EQ(cli({"settings", "--get", "work_folder"}).status, 0);
  const ProgramRun unknown = cli({"settings", "--get", "no_such"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.errors.find("unknown setting \"no_such\""), std::string::npos);
  // A --get without a name, and --get together with --set in the next line, are mistakes in the
  // command line and give 2.
  EXPECT_EQ(cli({"settings", "--get"}).status, 2);
  EXPECT_EQ(cli({"settings", "--get", "h264_profile", "--set", "h264_profile=1"}).status, 2);
}

// A delay stored by hand outside 0 to 60 is a bad stored value: it loads as
// the default 0.2 s (and is written back), for the GIF and the video alike.
TEST_F(CliConventionsTest, StoredDelaysOutsideTheRangeLoadAsTheDefault) {
  const std::string rose = image("rose.png", "rose:");
  for (const char* stored : {"-1", "99999999", "1e30"}) {
    SCOPED_TRACE(stored);
    {
      // The value is written by the test process itself, which therefore needs the same settings
      // folder as the tool. The block ends this setting before the tool is started.
      ScopedEnvironment environment;
      environment.set("PELORIN_GIF_CONFIG_DIR", config);
      // The length includes the terminating null character, so "-1" is written with 3. Writing
      // directly goes around the checks of the settings command, which would refuse these values.
      ASSERT_TRUE(writeRegistryString(RegistryRoot::CurrentUser, SettingsKey,
                                      "gif_default_frame_delay", stored,
                                      std::string(stored).size() + 1));
    }
    ProgramRun run = cli({"gif", "-o", folder / "out.gif", rose, rose});
    ASSERT_EQ(run.status, 0) << run.errors;
    ProgramRun delays = runProgram({"identify", "-format", "%T ", folder / "out.gif"},
                                   {folder.path(), "", "", {}, false});
    // identify counts in hundredths of a second, so 0.2 s reads 20 for each of the two frames.
    EXPECT_EQ(delays.output, "20 20 ");
    run = cli({"mp4", "-o", folder / "out.mp4", rose, rose});
    ASSERT_EQ(run.status, 0) << run.errors;
    Mp4ReadBack back = readMp4(folder / "out.mp4");
    ASSERT_TRUE(back.opened);
    // Two images of five ticks each make the 10 packets.
    EXPECT_EQ(back.packets(), 10);  // 0.2 s is five ticks of 1/25 s
    // Read back through the tool, which shows that the bad value in the store no longer counts.
    EXPECT_EQ(cli({"settings", "--get", "gif_default_frame_delay"}).output, "0.2\n");
  }
}

// Messages say which of the user's files they are about.
TEST_F(CliConventionsTest, MessagesNameTheUsersFile) {
  const std::string rose = image("rose.png", "rose:");
  const std::string whole = readText(image("whole.png", "-size 64x64 plasma:"));
  const std::string truncated = folder / "truncated.png";
  // Half of a real PNG still starts with a valid header, so the file looks like an image and fails
  // only when its pixels are read.
  writeBytes(truncated, whole.substr(0, whole.size() / 2));
  ProgramRun run = cli({"gif", "--skip-bad", "-o", folder / "out.gif", rose, truncated});
  // The good image remains, so with --skip-bad the run succeeds and the bad file is only reported.
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("pelorin-gif-cli gif: " + truncated + ": 图片读取失败@生成缩略图"),
            std::string::npos)
      << run.errors;
  // ImageMagick gives its temporary files names with this prefix; they would mean nothing to the
  // user.
  EXPECT_EQ(run.errors.find("magick-"), std::string::npos) << run.errors;

  const std::string video = folder / "broken.mp4";
  // The length 12 is needed because the text starts with null characters and would otherwise end
  // up empty. The literal is split because the "f" would be read as another digit of the
  // hexadecimal escape.
  writeBytes(video, std::string("\0\0\0\x18" "ftypmp42", 12) + "not a real video at all");
  run = cli({"import", video, "-o", folder / "frames"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("pelorin-gif-cli import: " + video + ": "), std::string::npos)
      << run.errors;
  // The message also keeps the name of the FFmpeg call that failed, beside the user's file.
  EXPECT_NE(run.errors.find("avformat_open_input()"), std::string::npos) << run.errors;
}

}  // namespace
