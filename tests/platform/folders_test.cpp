/*
 * Checks which folders the program picks for the desktop, its data, temporary files and its own
 * output, and how it hands a target to the desktop's opener. Most tests set up a throwaway user or
 * folder, then change one condition at a time and ask again, so the order of steps within a test
 * matters. Real folders, links and scripts are used, and the results are read back from the file
 * system.
 */
#include "platform/folders.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/app_paths.h"
#include "support/temp_environment.h"

namespace {
// Reports a link's own mode, not its target's. A failed `lstat` gives 0, which matches none of the
// expected modes, and the mask keeps the set-id and sticky bits so that a stray one shows up.
mode_t modeOf(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}
}  // namespace

TEST(Folders, TheDesktopComesFromUserDirsThenDesktopThenHome) {
  IsolatedUser user;
  EXPECT_EQ(desktopFolder(), user.home);
  makeFolder(user.home + "/Desktop");
  EXPECT_EQ(desktopFolder(), user.home + "/Desktop");
  // The setting names a folder that does not exist yet, so the answer stays with Desktop until the
  // folder is made.
  writeText(user.config + "/user-dirs.dirs",
            "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
  EXPECT_EQ(desktopFolder(), user.home + "/Desktop");  // named, but missing
  makeFolder(user.home + "/桌面");
  EXPECT_EQ(desktopFolder(), user.home + "/桌面");
  EXPECT_EQ(getSpecialFolder(SpecialFolder::Desktop), user.home + "/桌面");
  // An absolute path without $HOME is accepted too, and it wins although both earlier candidates
  // still exist.
  writeText(user.config + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + user.root.path() + "\"\n");
  EXPECT_EQ(desktopFolder(), user.root.path());
}

TEST(Folders, DataAndTemporaryFoldersFollowTheEnvironment) {
  IsolatedUser user;
  EXPECT_EQ(userDataFolder(), user.data + "/PelorinGIF");
  user.environment.set("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(userDataFolder(), user.home + "/.local/share/PelorinGIF");
  // The trailing slash must be dropped, so that paths joined to the result do not get two.
  user.environment.set("TMPDIR", user.temporary + "/");
  EXPECT_EQ(temporaryFolder(), user.temporary);
  user.environment.set("TMPDIR", std::nullopt);
  EXPECT_EQ(temporaryFolder(), "/tmp");
}

TEST(Folders, APrivateFolderBelongsToTheUserAlone) {
  TempFolder root;
  std::string fresh = root / "fresh";
  ASSERT_TRUE(makePrivateFolder(fresh));
  EXPECT_EQ(modeOf(fresh), 0700u);

  std::string open = root / "open";
  // `mkdir` has its mode cut by the umask, so the `chmod` that follows is what makes the folder
  // truly open to everyone.
  ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
  ::chmod(open.c_str(), 0777);
  // An existing folder of the user's own is accepted, but it is tightened to 0700 first.
  EXPECT_TRUE(makePrivateFolder(open));
  EXPECT_EQ(modeOf(open), 0700u);

  std::string link = root / "link";
  // The link points to a folder that was accepted above, so the refusal can only come from the
  // link itself.
  ASSERT_EQ(::symlink(fresh.c_str(), link.c_str()), 0);
  EXPECT_FALSE(makePrivateFolder(link));

  std::string file = root / "file";
  writeText(file, "x");
  EXPECT_FALSE(makePrivateFolder(file));

  if (::geteuid() == 0) {  // only root can give a folder away
    std::string foreign = root / "foreign";
    // The mode is already right, which leaves the owner as the only reason to refuse.
    ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(makePrivateFolder(foreign));
  }
}

TEST(Folders, TheProgramFolderIsTheExecutablesWhenWritable) {
  IsolatedUser user;
  std::string executable = user.root / "bin";
  makeFolder(executable);
  EXPECT_EQ(chooseProgramFolder(executable, true, userDataFolder()), executable);
  // Whether the folder is writable is passed in, so this case works without a read-only folder,
  // which root could write to anyway. Choosing the data folder also creates it, as the next check
  // shows.
  EXPECT_EQ(chooseProgramFolder(executable, false, userDataFolder()), user.data + "/PelorinGIF");
  EXPECT_TRUE(std::filesystem::is_directory(user.data + "/PelorinGIF"));
  EXPECT_TRUE(isWritableFolder(executable));
  EXPECT_FALSE(isWritableFolder(user.root / "missing"));

  AppPaths paths = deriveAppPaths(executable);
  EXPECT_EQ(paths.executableFolder, executable);
  EXPECT_EQ(paths.programFolder, executable);
  EXPECT_EQ(paths.workFolder, executable + "/temp");
  EXPECT_EQ(paths.desktopFolder, user.home);
}

// An installed program (the installation marker under its prefix) keeps its
// files in the per-user data folder even when it could write beside itself.
TEST(Folders, AnInstalledProgramWritesIntoTheUserDataFolder) {
  IsolatedUser user;
  std::string prefix = user.root / "prefix";
  std::string bin = prefix + "/bin";
  makeFolder(prefix);
  makeFolder(bin);
  // Asked before the marker exists, to show that a bin folder under a prefix is not enough by
  // itself.
  EXPECT_FALSE(isInstalledProgram(bin));
  makeFolder(prefix + "/share");
  makeFolder(prefix + "/share/pelorin-gif");
  // The file is empty: its presence counts, not its content.
  writeText(prefix + "/" + InstallationMarker, "");
  EXPECT_TRUE(isInstalledProgram(bin));
  AppPaths paths = deriveAppPaths(bin);
  EXPECT_EQ(paths.executableFolder, bin);
  EXPECT_EQ(paths.programFolder, user.data + "/PelorinGIF");
  EXPECT_EQ(paths.workFolder, user.data + "/PelorinGIF/temp");
}

TEST(Folders, TheExecutableFolderIsTheTestProgramsFolder) {
  std::string folder = executableFolder();
  EXPECT_TRUE(std::filesystem::exists(folder + "/platform_tests"));
}

// The target reaches the opener as one argument, with no shell between.
TEST(Folders, TheOpenerGetsTheTargetAsOneArgument) {
  TempFolder root;
  std::string bin = root / "bin";
  makeFolder(bin);
  writeText(bin + "/xdg-open",
            "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$OPENED.part\" && mv \"$OPENED.part\" \"$OPENED\"\n");
  ::chmod((bin + "/xdg-open").c_str(), 0755);
  ScopedEnvironment environment;
  environment.set("PATH", bin + ":/usr/bin:/bin");
  struct Case {
    std::string target, received;
  } cases[] = {
      {"/a folder/$(touch x); `id` 我的", "/a folder/$(touch x); `id` 我的"},
      {"-n", "./-n"},
  };
  for (const Case& c : cases) {
    std::string opened = root / "opened";
    // Without this, the wait would end at once on the file left by the case before.
    std::filesystem::remove(opened);
    environment.set("OPENED", opened);
    ASSERT_TRUE(openWithDesktop(c.target));
    // The opener runs on its own; wait for what it wrote.
    for (int i = 0; i < 1000 && !std::filesystem::exists(opened); ++i) ::usleep(10000);
    // The leading 1 is the argument count, so a target split at its spaces would fail. "-n"
    // arrives as "./-n", which an opener cannot take for an option.
    EXPECT_EQ(readText(opened), "1\n" + c.received + "\n");
  }
}
