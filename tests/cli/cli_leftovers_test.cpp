// Whatever ends a run of pelorin-gif-cli, nothing stays behind: a closed
// terminal (SIGHUP) stops an export as cleanly as Ctrl+C, and what a killed
// run leaves (its temporary folder, its partial output) is removed by the
// next start while a live run's is kept. A settings lock held elsewhere never
// hangs a run. The real program runs on files made here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "platform/run_folder.h"
#include "support/image_fixtures.h"
#include "support/run_program.h"
#include "support/temp_environment.h"
#include "video/mp4_test_support.h"

namespace {
namespace fs = std::filesystem;

// The tool started with standard error into a pipe, read as it goes.
class RunningCli {
public:
  RunningCli(std::vector<std::string> args, const std::vector<std::string>& environment) {
    args.insert(args.begin(), PELORIN_CLI_PATH);
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(pipeFds[1], 2);
      ::close(pipeFds[0]);
      ::dup2(::open("/dev/null", O_WRONLY), 1);
      for (std::string& variable : variables) ::putenv(variable.data());
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    errors_ = pipeFds[0];
  }
  ~RunningCli() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      finish();
    }
  }
  pid_t pid() const { return pid_; }
  const std::string& printed() const { return printed_; }

  // Reads until `text` was printed; false when the tool ended first.
  bool waitFor(const std::string& text) {
    char buffer[4096];
    while (printed_.find(text) == std::string::npos) {
      const ssize_t got = ::read(errors_, buffer, sizeof buffer);
      if (got <= 0) return false;
      printed_.append(buffer, static_cast<size_t>(got));
    }
    return true;
  }
  // Reads to the end and gives the exit status (128 + a signal that ended it).
  int finish() {
    waitFor(std::string(1, '\0'));
    ::close(errors_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

private:
  pid_t pid_ = -1;
  int errors_ = -1;
  std::string printed_;
};

std::vector<std::string> namesIn(const std::string& folder, const std::string& start = "") {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) {
    const std::string name = item.path().filename().string();
    if (name.rfind(start, 0) == 0) names.push_back(name);
  }
  return names;
}

// Until the export's partial output is there (it is made as the export begins).
bool waitForPartialOutput(const std::string& folder) {
  for (int i = 0; i < 2000; ++i) {
    if (!namesIn(folder, ".pelorin-").empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Until the tool has the file open (it is then waiting for its lock). Before
// its exec the child still holds the test's own descriptors.
bool waitForOpenFile(pid_t pid, const std::string& path) {
  const std::string process = "/proc/" + std::to_string(pid);
  for (int i = 0; i < 2000; ++i) {
    std::error_code error;
    const bool isTool = fs::read_symlink(process + "/exe", error) == fs::canonical(PELORIN_CLI_PATH);
    for (const auto& fd : fs::directory_iterator(process + "/fd", error))
      if (isTool && fs::read_symlink(fd.path(), error) == path) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class CliLeftoversTest : public testing::Test {
protected:
  CliLeftoversTest() {
    quietLibraries();
    makeFolder(config);
    makeFolder(temporary);
    makeFolder(outputs);
    photo = folder / "photo.jpg";
    EXPECT_TRUE(runConvert("-size 1200x900 plasma: '" + photo + "'"));
  }

  std::vector<std::string> environment() const {
    return {"PELORIN_GIF_CONFIG_DIR=" + config, "TMPDIR=" + temporary};
  }
  // A long export: 60 photos.
  std::vector<std::string> exportArgs(const std::string& command, const std::string& target) const {
    std::vector<std::string> args = {command, "-o", target, "--size", "400x300"};
    args.insert(args.end(), 60, photo);
    return args;
  }
  ProgramRun start(const std::vector<std::string>& args) {
    std::vector<std::string> argv = args;
    argv.insert(argv.begin(), PELORIN_CLI_PATH);
    return runProgram(argv, {folder.path(), config, "", {"TMPDIR=" + temporary}, false});
  }

  TempFolder folder;
  std::string config = folder / "config";
  std::string temporary = folder / "tmp";
  std::string outputs = folder / "out";
  std::string photo;
};
}  // namespace

// A closed terminal during the export: the same clean stop as SIGTERM, with
// the shell's 128 + 1, the target kept, nothing left in either folder.
TEST_F(CliLeftoversTest, AHangUpDuringAnExportStopsCleanly) {
  const struct {
    const char* command;
    const char* trigger;
  } cases[] = {{"mp4", "处理图片:  1 / 60"}, {"gif", "加载图片:  1 / 60"}};
  for (const auto& [command, trigger] : cases) {
    SCOPED_TRACE(command);
    const std::string target = outputs + "/out." + command;
    writeText(target, "keep me");
    RunningCli run(exportArgs(command, target), environment());
    ASSERT_TRUE(run.waitFor(trigger)) << run.printed();
    ::kill(run.pid(), SIGHUP);
    EXPECT_EQ(run.finish(), 129) << run.printed();
    EXPECT_NE(run.printed().find("已停止；没有写入文件"), std::string::npos)
        << run.printed();
    EXPECT_EQ(readText(target), "keep me");
    EXPECT_EQ(namesIn(outputs, ".pelorin-"), std::vector<std::string>{});
    EXPECT_EQ(namesIn(temporary), std::vector<std::string>{});
  }
}

// A run killed during its export leaves its temporary folder (the image
// library's copies) and its partial output; the next start removes both, and
// keeps the folder and partial output of a run that is still alive.
TEST_F(CliLeftoversTest, TheNextStartRemovesWhatAKilledRunLeft) {
  const std::string liveOutputs = folder / "live";
  makeFolder(liveOutputs);
  // Each run is into its export (its first frame encoded), past the check
  // that the target can be made, whose probe file is a partial output too.
  RunningCli live(exportArgs("mp4", liveOutputs + "/live.mp4"), environment());
  ASSERT_TRUE(live.waitFor("处理图片:  1 / 60")) << live.printed();
  ASSERT_TRUE(waitForPartialOutput(liveOutputs)) << live.printed();
  ::kill(live.pid(), SIGSTOP);  // alive, holding its folder, doing nothing

  RunningCli killed(exportArgs("mp4", outputs + "/killed.mp4"), environment());
  ASSERT_TRUE(killed.waitFor("处理图片:  1 / 60")) << killed.printed();
  ASSERT_TRUE(waitForPartialOutput(outputs)) << killed.printed();
  ::kill(killed.pid(), SIGKILL);
  EXPECT_EQ(killed.finish(), 128 + SIGKILL);
  EXPECT_EQ(namesIn(outputs, ".pelorin-").size(), 1u);
  ASSERT_EQ(namesIn(temporary, CliRunPrefix).size(), 2u) << testing::PrintToString(namesIn(temporary));

  // Any command is a start.
  const ProgramRun next = start({"settings", "--get", "mp4_save_quality"});
  EXPECT_EQ(next.status, 0) << next.errors;
  EXPECT_EQ(namesIn(outputs, ".pelorin-"), std::vector<std::string>{});
  const std::vector<std::string> left = namesIn(temporary);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(isRunFolderHeld(temporary + "/" + left[0]));
  EXPECT_EQ(namesIn(liveOutputs, ".pelorin-").size(), 1u);

  ::kill(live.pid(), SIGCONT);
  ::kill(live.pid(), SIGTERM);
  EXPECT_EQ(live.finish(), 143) << live.printed();
  EXPECT_EQ(namesIn(temporary), std::vector<std::string>{});
  EXPECT_EQ(namesIn(liveOutputs, ".pelorin-"), std::vector<std::string>{});
}

// The settings store's lock held by another process: a write gives up after
// a bounded wait with a clear message, and a termination request during the
// wait ends it at once.
TEST_F(CliLeftoversTest, AHeldSettingsLockNeverHangsTheTool) {
  const std::string lockPath = config + "/registry.reg.lock";
  const int held = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  auto started = std::chrono::steady_clock::now();
  RunningCli waited({"settings", "--set", "gif_default_file_name=1"}, environment());
  EXPECT_EQ(waited.finish(), 1) << waited.printed();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(seconds, RegistryLockWaitMilliseconds / 1000.0);
  EXPECT_LT(seconds, 60.0);
  EXPECT_NE(waited.printed().find("设置文件正被另一个程序使用（" + lockPath + "）"),
            std::string::npos)
      << waited.printed();

  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    RunningCli stopped({"settings", "--set", "gif_default_file_name=1"}, environment());
    ASSERT_TRUE(waitForOpenFile(stopped.pid(), lockPath));
    started = std::chrono::steady_clock::now();
    ::kill(stopped.pid(), signal);
    EXPECT_EQ(stopped.finish(), 128 + signal) << stopped.printed();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
              RegistryLockWaitMilliseconds / 1000.0);
    EXPECT_EQ(stopped.printed().find("设置文件正被另一个程序使用"), std::string::npos)
        << stopped.printed();
  }
  ::close(held);
  EXPECT_EQ(start({"settings", "--set", "gif_default_file_name=1"}).status, 0);
}
