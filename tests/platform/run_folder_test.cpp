#include "platform/run_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "common/output_file.h"
#include "support/temp_environment.h"

namespace {
namespace fs = std::filesystem;

bool exists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

// Sets a file's change time `seconds` into the past.
void age(const std::string& path, long seconds) {
  const timeval past[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
  ASSERT_EQ(::lutimes(path.c_str(), past), 0) << path;
}

// A child process that claims a run folder in `parent`, makes a partial output
// beside `target` noted in it, writes the folder's path to the pipe and then
// waits to be killed.
struct ClaimingChild {
  pid_t pid = -1;
  std::string folder;
};

ClaimingChild startClaimingChild(const std::string& parent, const std::string& prefix,
                                 const std::string& target) {
  int pipeFds[2];
  EXPECT_EQ(::pipe(pipeFds), 0);
  ClaimingChild child;
  child.pid = ::fork();
  if (child.pid == 0) {
    ::close(pipeFds[0]);
    const std::string folder = claimRunFolder(parent, prefix);
    notePartialOutputsIn(folder);
    writeText(folder + "/12-00-00-1001.png", "frame");
    OutputTarget output;
    std::string error;
    TemporaryOutput partial;
    if (!target.empty() && resolveOutputTarget(target, output, error))
      partial.create(output, ".mp4", error);
    const std::string line = folder + "\n";
    (void)!::write(pipeFds[1], line.data(), line.size());
    for (;;) ::pause();
  }
  ::close(pipeFds[1]);
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    child.folder.append(buffer, static_cast<size_t>(got));
    if (child.folder.back() == '\n') break;
  }
  ::close(pipeFds[0]);
  if (!child.folder.empty()) child.folder.pop_back();
  return child;
}

void endChild(const ClaimingChild& child) {
  ::kill(child.pid, SIGKILL);
  ::waitpid(child.pid, nullptr, 0);
}

std::vector<std::string> partialOutputsIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder))
    if (item.path().filename().string().rfind(".pelorin-", 0) == 0)
      names.push_back(item.path().filename().string());
  return names;
}
}  // namespace

TEST(RunFolder, AClaimedFolderIsHeldUntilReleasedAndThenGone) {
  TempFolder parent;
  const std::string folder = claimRunFolder(parent.path(), WorkFolderRunPrefix);
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(fs::path(folder).parent_path().string(), parent.path());
  const std::string name = fs::path(folder).filename().string();
  EXPECT_EQ(name.size(), std::string(WorkFolderRunPrefix).size() + 6);
  EXPECT_EQ(name.rfind(WorkFolderRunPrefix, 0), 0u);
  struct stat info {};
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_TRUE(exists(folder + "/" + RunFolderLockName));
  EXPECT_TRUE(isRunFolderHeld(folder));
  // Only the folder under its final name: the one it was made under is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(parent.path()), fs::directory_iterator()), 1);
  // Our own folder is never taken for a stale one.
  EXPECT_EQ(removeStaleRunFolders(parent.path(), WorkFolderRunPrefix), 0);
  EXPECT_TRUE(exists(folder));

  writeText(folder + "/12-00-00-1001.png", "frame");
  releaseRunFolder(folder);
  EXPECT_FALSE(exists(folder));
  EXPECT_FALSE(isRunFolderHeld(folder));
  // A path this process does not hold is never removed by a release.
  makeFolder(parent / "run-abcdef");
  releaseRunFolder(parent / "run-abcdef");
  EXPECT_TRUE(exists(parent / "run-abcdef"));
}

// A start removes the folder of a killed program with the partial output it
// noted, keeps that of a live one, and touches nothing else.
TEST(RunFolder, AStartRemovesOnlyTheFoldersOfProgramsThatAreGone) {
  TempFolder parent;
  TempFolder outputs;
  const ClaimingChild live = startClaimingChild(parent.path(), WorkFolderRunPrefix, outputs / "live.mp4");
  const ClaimingChild killed =
      startClaimingChild(parent.path(), WorkFolderRunPrefix, outputs / "killed.mp4");
  ASSERT_FALSE(live.folder.empty());
  ASSERT_FALSE(killed.folder.empty());
  ASSERT_EQ(partialOutputsIn(outputs.path()).size(), 2u);
  ::kill(killed.pid, SIGKILL);
  ::waitpid(killed.pid, nullptr, 0);
  EXPECT_TRUE(isRunFolderHeld(live.folder));
  EXPECT_FALSE(isRunFolderHeld(killed.folder));

  // What is not a run folder of a gone program, each of which stays.
  makeFolder(parent / "run-abc");                 // not the name's length
  makeFolder(parent / "other-abcdef");            // another name
  writeText(parent / "run-filexy", "a file");     // no folder
  makeFolder(parent / "run-nolock");              // no lock file, recently changed
  makeFolder(parent / ".run-claimd");             // being claimed: lock file, not yet locked
  writeText(parent / ".run-claimd/owner.lock", "");
  makeFolder(parent / "elsewhere");
  writeText(parent / "elsewhere/owner.lock", "");
  ASSERT_EQ(::symlink((parent / "elsewhere").c_str(), (parent / "run-linkab").c_str()), 0);
  writeText(parent / "12-00-00-1001.png", "a frame directly in the parent");
  writeText(outputs / ".pelorin-unnote.mp4", "not noted by any run");
  // A folder whose removal was cut short (no lock file) once nothing changed for long.
  makeFolder(parent / "run-halfgo");
  age(parent / "run-halfgo", UnlockedRunFolderAgeSeconds + 60);

  EXPECT_EQ(removeStaleRunFolders(parent.path(), WorkFolderRunPrefix), 2);
  EXPECT_FALSE(exists(killed.folder));
  EXPECT_FALSE(exists(parent / "run-halfgo"));
  EXPECT_TRUE(exists(live.folder + "/12-00-00-1001.png"));
  for (const char* kept : {"run-abc", "other-abcdef", "run-filexy", "run-nolock", ".run-claimd",
                           "elsewhere/owner.lock", "run-linkab", "12-00-00-1001.png"})
    EXPECT_TRUE(exists(parent / kept)) << kept;
  // The killed run's partial output went; the live run's and a stranger's stay.
  const std::vector<std::string> left = partialOutputsIn(outputs.path());
  EXPECT_EQ(left.size(), 2u);
  EXPECT_TRUE(exists(outputs / ".pelorin-unnote.mp4"));
  endChild(live);
  EXPECT_EQ(removeStaleRunFolders(parent.path(), WorkFolderRunPrefix), 1);
  EXPECT_FALSE(exists(live.folder));
  EXPECT_EQ(partialOutputsIn(outputs.path()), std::vector<std::string>{".pelorin-unnote.mp4"});
}

// A partial output that ends (renamed over its target or removed) leaves no
// note, so a later start never removes a file of that name.
TEST(RunFolder, AnEndedPartialOutputLeavesNoNote) {
  TempFolder parent;
  TempFolder outputs;
  const std::string folder = claimRunFolder(parent.path(), CliRunPrefix);
  ASSERT_FALSE(folder.empty());
  notePartialOutputsIn(folder);
  auto notes = [&] {
    int count = 0;
    for (const auto& item : fs::directory_iterator(folder))
      if (item.path().filename().string().rfind("partial-", 0) == 0) ++count;
    return count;
  };
  for (bool commit : {true, false}) {
    OutputTarget target;
    std::string error;
    ASSERT_TRUE(resolveOutputTarget(outputs / "out.mp4", target, error)) << error;
    {
      TemporaryOutput partial;
      ASSERT_TRUE(partial.create(target, ".mp4", error)) << error;
      EXPECT_EQ(notes(), 1);
      if (commit) {
        EXPECT_TRUE(partial.commit(error)) << error;
      }
    }
    EXPECT_EQ(notes(), 0) << commit;
  }
  notePartialOutputsIn("");
  releaseRunFolder(folder);
  EXPECT_TRUE(exists(outputs / "out.mp4"));
}
