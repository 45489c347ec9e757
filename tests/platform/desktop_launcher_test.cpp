/*
 * Checks the text, mode and return codes of desktop launcher files, from the quoting of one Exec
 * argument up to whole files on disk. Each file test works in its own temporary folder and reads
 * back what `createDesktopShortcut` left there. The last one plants links and FIFOs first, to show
 * that the launcher replaces a name and does not write through it.
 */
#include "platform/desktop_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/planted_names.h"
#include "support/temp_environment.h"

// Exec arguments as the Desktop Entry rules want them, already escaped for
// the file's string value.
TEST(DesktopLauncher, QuotesExecArgumentsThatNeedIt) {
  // Two escapes apply in turn. For /a"b, quoting gives \" and the string value then doubles the
  // backslash, so the file holds \\". A backslash is doubled twice and becomes four. A percent
  // sign is doubled because a single one starts a field code.
  struct Case {
    const char* argument;
    const char* line;
  } cases[] = {
      {"/usr/bin/pelorin-gif", "/usr/bin/pelorin-gif"},
      {"/opt/图片 工具/pelorin-gif", "\"/opt/图片 工具/pelorin-gif\""},
      {"/a\"b", "\"/a\\\\\"b\""},
      {"/a$b`c", "\"/a\\\\$b\\\\`c\""},
      {"/a\\b", "\"/a\\\\\\\\b\""},
      {"/100%/x", "\"/100%%/x\""},
      {"/it's", "\"/it's\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quoteExecArgument(c.argument), c.line) << c.argument;
}

TEST(DesktopLauncher, WritesAnExecutableLauncherAndReplacesAnOldOne) {
  TempFolder folder;
  std::string link = folder / "制作gif动态图.desktop";
  // The old file is made without execute permission, so the mode check below also covers a
  // replaced file.
  writeText(link, "old");
  ASSERT_EQ(createDesktopShortcut("/opt/my tools/pelorin-gif", "", link, "", 5, "/opt/my tools",
                                  "/opt/my tools/icon.png", 0),
            0);
  std::string text = readText(link);
  EXPECT_EQ(text,
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=制作gif动态图\n"
            "Exec=\"/opt/my tools/pelorin-gif\"\nPath=/opt/my tools\nIcon=/opt/my tools/icon.png\n"
            "Terminal=false\nCategories=Graphics;\n");
  struct stat info {};
  ASSERT_EQ(::stat(link.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
}

TEST(DesktopLauncher, RefusesMissingArgumentsAndUnwritablePlaces) {
  TempFolder folder;
  // -1 means an argument was refused: an empty target, an empty link path or a negative number. -2
  // means the arguments were fine but the file could not be made.
  EXPECT_EQ(createDesktopShortcut("", "", folder / "x.desktop", "", 5, "", "", 0), -1);
  EXPECT_EQ(createDesktopShortcut("/bin/true", "", "", "", 5, "", "", 0), -1);
  EXPECT_EQ(createDesktopShortcut("/bin/true", "", folder / "x.desktop", "", -1, "", "", 0), -1);
  EXPECT_EQ(createDesktopShortcut("/bin/true", "", folder / "x.desktop", "", 5, "", "", -1), -1);
  EXPECT_EQ(createDesktopShortcut("/bin/true", "", folder / "missing/x.desktop", "", 5, "", "", 0), -2);
}

// A link or FIFO planted under the launcher's name, or beside it under the
// name a writer might use on its way, is neither written through nor opened:
// the launcher takes the name.
TEST(DesktopLauncher, APlantedLinkOrFifoIsReplaced) {
  TempFolder folder;
  HangGuard guard;
  makeFolder(folder / "a");
  makeFolder(folder / "b");
  const std::string link = folder / "a/制作gif动态图.desktop";
  const std::string fifo = folder / "b/制作gif动态图.desktop";
  PlantedNames planted = plantNames({link, fifo, fifo + ".part", link + ".part"}, folder / "outside");
  for (const std::string& path : {link, fifo}) {
    ASSERT_EQ(createDesktopShortcut("/bin/true", "", path, "", 5, "", "", 0), 0) << path;
    struct stat info {};
    // `lstat` does not follow links, so a link still holding the name would fail the regular file
    // check.
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << path;
    EXPECT_EQ(info.st_mode & 0777, 0755u) << path;
    EXPECT_EQ(readText(path).rfind("[Desktop Entry]\n", 0), 0u) << path;
  }
  EXPECT_EQ(readText(folder / "outside"), PlantedTargetText);
}
