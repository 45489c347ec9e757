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
  EXPECT_NE(entry.find("\nExec=pelorin-gif\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=pelorin-gif\n"), std::string::npos) << entry;
  for (int size : {16, 32, 48, 64, 128, 256})
    EXPECT_TRUE(fs::exists(prefix + "/share/icons/hicolor/" + std::to_string(size) + "x" +
                           std::to_string(size) + "/apps/pelorin-gif.png"))
        << size;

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
