// `cmake --install` into a prefix of the test's own: both programs, the
// application-menu entry and the icons in their places, and an installed
// program that keeps its own files out of its installation folders even
// when it could write there (as root).
#include <filesystem>
#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_environment.h"

namespace {
namespace fs = std::filesystem;

// The build folder holds the command-line tool at src/cli/pelorin-gif-cli.
std::string buildFolder() {
  return fs::path(PELORIN_CLI_PATH).parent_path().parent_path().parent_path().string();
}
}  // namespace

TEST(Install, PutsProgramsMenuEntryAndIconsUnderThePrefix) {
  IsolatedUser user;
  std::string prefix = user.root / "prefix";
  ProgramPlace place{user.root.path(), "", "", {}, false};
  ProgramRun install = runProgram({"cmake", "--install", buildFolder(), "--prefix", prefix}, place);
  ASSERT_EQ(install.status, 0) << install.output << install.errors;
  EXPECT_TRUE(fs::exists(prefix + "/bin/pelorin-gif-cli"));
  if (fs::exists(fs::path(buildFolder()) / "src/pelorin-gif")) {
    EXPECT_TRUE(fs::exists(prefix + "/bin/pelorin-gif"));
  }
  std::string entry = readText(prefix + "/share/applications/pelorin-gif.desktop");
  EXPECT_NE(entry.find("\nExec=pelorin-gif %F\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nMimeType=image/jpeg;image/png;image/gif;image/bmp;video/mp4;"), std::string::npos)
      << entry;
  EXPECT_NE(entry.find("\nIcon=pelorin-gif\n"), std::string::npos) << entry;
  for (int size : {16, 32, 48, 64, 128, 256})
    EXPECT_TRUE(fs::exists(prefix + "/share/icons/hicolor/" + std::to_string(size) + "x" +
                           std::to_string(size) + "/apps/pelorin-gif.png"))
        << size;
  for (const char* file : {"/share/icons/hicolor/scalable/apps/pelorin-gif.svg",
                           "/share/man/man1/pelorin-gif.1", "/share/man/man1/pelorin-gif-cli.1",
                           "/share/bash-completion/completions/pelorin-gif-cli"})
    EXPECT_TRUE(fs::exists(prefix + file)) << file;

  // The installed tool writes its defaults (save folders, work folder) into
  // the user's data folder, never beside itself.
  ProgramPlace run{user.root.path(), user.settingsFolder, user.home, {}, false};
  ProgramRun settings = runProgram({prefix + "/bin/pelorin-gif-cli", "settings"}, run);
  ASSERT_EQ(settings.status, 0) << settings.errors;
  EXPECT_FALSE(fs::exists(prefix + "/bin/我的动态图"));
  EXPECT_FALSE(fs::exists(prefix + "/bin/temp"));
  EXPECT_EQ(fs::directory_iterator(prefix + "/bin") == fs::directory_iterator(), false);
  for (const auto& item : fs::directory_iterator(prefix + "/bin"))
    EXPECT_TRUE(item.path().filename() == "pelorin-gif" || item.path().filename() == "pelorin-gif-cli")
        << item.path();
  EXPECT_NE(settings.output.find(user.data + "/PelorinGIF/我的动态图"), std::string::npos)
      << settings.output;
}

// The man pages render, and the completion offers the tool's commands and a
// command's options as its --help lists them.
TEST(Install, ManPagesRenderAndTheCompletionCompletes) {
  IsolatedUser user;
  const std::string source = fs::path(PELORIN_TEST_DATA_DIR).parent_path().parent_path().string();
  ProgramPlace place{user.root.path(), user.settingsFolder, user.home, {"MANWIDTH=80"}, false};
  for (const char* page : {"pelorin-gif.1", "pelorin-gif-cli.1"}) {
    ProgramRun man = runProgram({"man", "-l", source + "/data/" + page}, place);
    EXPECT_EQ(man.status, 0) << page << man.errors;
    EXPECT_NE(man.output.find("SYNOPSIS"), std::string::npos) << page;
  }
  const std::string tools = fs::path(PELORIN_CLI_PATH).parent_path().string();
  auto complete = [&](const std::string& words, int current) {
    const std::string script = "source '" + source + "/data/pelorin-gif-cli.bash'; COMP_WORDS=(" +
                               words + "); COMP_CWORD=" + std::to_string(current) +
                               "; _pelorin_gif_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
    ProgramPlace withTool = place;
    withTool.environment.push_back("PATH=" + tools + ":/usr/bin:/bin");
    return runProgram({"bash", "--norc", "-c", script}, withTool).output;
  };
  EXPECT_EQ(complete("pelorin-gif-cli g", 1), "gif\n");
  const std::string commands = complete("pelorin-gif-cli ''", 1);
  for (const char* command : {"gif\n", "mp4\n", "import\n", "settings\n", "check-update\n"})
    EXPECT_NE(commands.find(command), std::string::npos) << commands;
  EXPECT_EQ(complete("pelorin-gif-cli gif --tra", 2), "--transitions\n--transparency-dither\n");
  EXPECT_EQ(complete("pelorin-gif-cli import --st", 2), "--start\n--step\n");
}

// The uninstall target's script takes away everything the install put in
// place. The install is of the one component every file belongs to, so that
// its list of files is this test's own (a whole install's list is shared by
// every install from the build folder).
TEST(Install, UninstallRemovesWhatTheInstallPut) {
  IsolatedUser user;
  std::string prefix = user.root / "prefix";
  ProgramPlace place{user.root.path(), "", "", {}, false};
  ProgramRun install = runProgram({"cmake", "--install", buildFolder(), "--prefix", prefix,
                                   "--component", "Unspecified"}, place);
  ASSERT_EQ(install.status, 0) << install.output << install.errors;
  ASSERT_TRUE(fs::exists(prefix + "/bin/pelorin-gif-cli"));
  const std::string source = fs::path(PELORIN_TEST_DATA_DIR).parent_path().parent_path().string();
  ProgramRun uninstall = runProgram(
      {"cmake", "-DMANIFEST=" + buildFolder() + "/install_manifest_Unspecified.txt", "-P",
       source + "/packaging/uninstall.cmake"}, place);
  ASSERT_EQ(uninstall.status, 0) << uninstall.output << uninstall.errors;
  std::vector<std::string> left;
  for (const auto& item : fs::recursive_directory_iterator(prefix))
    // The desktop's caches are the system's, refreshed, not the program's.
    if (!item.is_directory() && item.path().filename() != "mimeinfo.cache")
      left.push_back(item.path().string());
  EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
  EXPECT_FALSE(fs::exists(prefix + "/share/pelorin-gif"));
}
