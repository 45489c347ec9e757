#include "app/orderly_exit.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <gtest/gtest.h>

#include "app/startup.h"
#include "platform/run_folder.h"
#include "project/frame_files.h"
#include "support/temp_environment.h"

TEST(OrderlyExit, EmptiesOnlyTheImageFilesOfTheWorkFolder) {
  TempFolder work;
  for (const char* name : {"1.png", "2.JPG", "3.jpeg", "4.gif", "5.bmp", "6.tbi"}) writeText(work / name, "x");
  writeText(work / "keep.txt", "x");
  writeText(work / "noext", "x");
  makeFolder(work / "folder.png");
  writeText(work / "folder.png/inner.png", "x");
  EXPECT_EQ(emptyWorkFolder(work.path()), 6);
  EXPECT_TRUE(std::filesystem::exists(work / "keep.txt"));
  EXPECT_TRUE(std::filesystem::exists(work / "noext"));
  EXPECT_TRUE(std::filesystem::exists(work / "folder.png/inner.png"));
  EXPECT_FALSE(std::filesystem::exists(work / "1.png"));
  EXPECT_EQ(emptyWorkFolder(work / "missing"), 0);
  EXPECT_EQ(emptyWorkFolder(""), 0);
}

namespace {
namespace fs = std::filesystem;

// One process of the engine that starts as the window program does (its own
// folders claimed in a shared WorkFolder), writes two frame files, tells its
// folder and frames, and on 'e' exits in order (on 'k' it just waits).
struct EngineRun {
  pid_t pid = -1;
  int commands = -1;
  std::string ownFolder;
  std::vector<std::string> frames;
};

EngineRun startEngineRun(const std::string& workFolder, const std::string& temporary) {
  int report[2], commands[2];
  EXPECT_EQ(::pipe(report), 0);
  EXPECT_EQ(::pipe(commands), 0);
  EngineRun run;
  run.pid = ::fork();
  if (run.pid == 0) {
    ::close(report[0]);
    ::close(commands[1]);
    AppPaths paths;
    paths.workFolder = workFolder;
    claimRunFolders(paths, temporary);
    appPaths() = paths;
    std::string text = paths.ownWorkFolder + "\n";
    for (int i = 0; i < 2; ++i) {
      const std::string frame = newFrameFilePath("png");
      writeText(frame, "frame");
      text += frame + "\n";
    }
    (void)!::write(report[1], text.data(), text.size());
    ::close(report[1]);
    char command = 0;
    while (::read(commands[0], &command, 1) == 1 && command != 'e') {
    }
    finishSession(Settings{}, paths);
    ::_exit(0);
  }
  ::close(report[1]);
  ::close(commands[0]);
  run.commands = commands[1];
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(got));
  ::close(report[0]);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(lines.size(), 3u) << text;
  if (lines.size() == 3) {
    run.ownFolder = lines[0];
    run.frames = {lines[1], lines[2]};
  }
  return run;
}

int exitInOrder(EngineRun& run) {
  (void)!::write(run.commands, "e", 1);
  ::close(run.commands);
  int status = 0;
  ::waitpid(run.pid, &status, 0);
  return status;
}

void kill(EngineRun& run) {
  ::kill(run.pid, SIGKILL);
  ::waitpid(run.pid, nullptr, 0);
  ::close(run.commands);
}

bool allExist(const std::vector<std::string>& paths) {
  for (const std::string& path : paths)
    if (!fs::exists(path)) return false;
  return !paths.empty();
}
}  // namespace

// Two programs share one WorkFolder: each writes its frames into a folder of
// its own, the first to exit removes only its own, and a start removes the
// folder of a program that was killed but never that of a live one.
TEST(OrderlyExit, TwoProgramsSharingAWorkFolderKeepTheirFramesApart) {
  IsolatedUser user;
  const std::string work = user.root / "program/temp";
  makeFolder(work);
  EngineRun first = startEngineRun(work, user.temporary);
  EngineRun second = startEngineRun(work, user.temporary);
  ASSERT_TRUE(allExist(first.frames));
  ASSERT_TRUE(allExist(second.frames));
  EXPECT_NE(first.ownFolder, second.ownFolder);
  for (const EngineRun* run : {&first, &second}) {
    EXPECT_EQ(fs::path(run->ownFolder).parent_path().string(), work);
    for (const std::string& frame : run->frames) {
      EXPECT_EQ(fs::path(frame).parent_path().string(), run->ownFolder);
      // The frame names are those of the WorkFolder: "HH-MM-SS-<counter>.png".
      EXPECT_TRUE(std::regex_match(fs::path(frame).filename().string(),
                                   std::regex("[0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]{4,}\\.png")))
          << frame;
    }
  }

  EXPECT_EQ(exitInOrder(first), 0);
  EXPECT_FALSE(fs::exists(first.ownFolder));
  EXPECT_TRUE(allExist(second.frames));
  EXPECT_TRUE(isRunFolderHeld(second.ownFolder));

  EngineRun killed = startEngineRun(work, user.temporary);
  ASSERT_TRUE(allExist(killed.frames));
  kill(killed);
  EXPECT_TRUE(allExist(killed.frames));  // nothing cleans up after a kill...
  EngineRun next = startEngineRun(work, user.temporary);
  EXPECT_FALSE(fs::exists(killed.ownFolder));  // ...until the next start
  EXPECT_TRUE(allExist(second.frames));
  EXPECT_TRUE(allExist(next.frames));

  EXPECT_EQ(exitInOrder(second), 0);
  EXPECT_EQ(exitInOrder(next), 0);
  EXPECT_TRUE(fs::is_empty(work));
  // The image library's folders of the runs in the temporary folder went too.
  EXPECT_TRUE(fs::is_empty(user.temporary));
}
