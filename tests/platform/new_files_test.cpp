#include "platform/new_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/planted_names.h"
#include "support/temp_environment.h"

namespace {
bool isRegular(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
}  // namespace

// A name that exists is never opened: a link is not followed, a FIFO does
// not hold the call, a file keeps its text.
TEST(NewFiles, ANewFileIsNeverMadeThroughAnExistingName) {
  TempFolder folder;
  HangGuard guard;
  PlantedNames planted = plantNames({folder / "link.png", folder / "fifo.png"}, folder / "outside");
  writeText(folder / "old.png", "old");
  for (const std::string& name : {folder / "link.png", folder / "fifo.png", folder / "old.png"}) {
    errno = 0;
    NewFile file = createNewFile(name);
    EXPECT_FALSE(file.valid()) << name;
    EXPECT_EQ(errno, EEXIST) << name;
  }
  EXPECT_TRUE(planted.untouched());
  EXPECT_EQ(readText(folder / "old.png"), "old");

  NewFile fresh = createNewFile(folder / "new.png");
  ASSERT_TRUE(fresh.valid());
  ASSERT_TRUE(writeWholeBuffer(fresh.fd(), "abc", 3));
  EXPECT_TRUE(fresh.close());
  EXPECT_EQ(readText(folder / "new.png"), "abc");
}

// Taken names are passed over for the next; a walk that meets only taken
// names ends; a failure other than a taken name ends it at once.
TEST(NewFiles, TheFirstFreeNameIsTaken) {
  TempFolder folder;
  HangGuard guard;
  PlantedNames planted =
      plantNames({folder / "f-1", folder / "f-2", folder / "f-3"}, folder / "outside");
  int counter = 1;
  std::string path;
  NewFile file = createFirstFreeFile([&] { return folder / ("f-" + std::to_string(counter++)); },
                                     100, path);
  ASSERT_TRUE(file.valid());
  EXPECT_EQ(path, folder / "f-4");
  EXPECT_EQ(file.path(), path);
  EXPECT_TRUE(planted.untouched());

  counter = 1;
  NewFile none = createFirstFreeFile([&] { return folder / ("f-" + std::to_string(counter++)); },
                                     3, path);
  EXPECT_FALSE(none.valid());
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(counter, 4);

  counter = 0;
  NewFile missing = createFirstFreeFile(
      [&] { ++counter; return folder / "no-such-folder/f"; }, 100, path);
  EXPECT_FALSE(missing.valid());
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(counter, 1);
}

TEST(NewFiles, ADiscardedFileIsRemoved) {
  TempFolder folder;
  NewFile file = createNewFile(folder / "x");
  ASSERT_TRUE(file.valid());
  file.discard();
  EXPECT_FALSE(file.valid());
  EXPECT_NE(::access((folder / "x").c_str(), F_OK), 0);
}

// A page put in place through a new file and a rename: whatever held the
// name is replaced, not followed or opened, and nothing else is left.
TEST(NewFiles, AReplacedFileTakesTheNameOfALinkOrFifo) {
  TempFolder folder;
  HangGuard guard;
  PlantedNames planted =
      plantNames({folder / "link.html", folder / "fifo.html"}, folder / "outside");
  for (const std::string& name : {folder / "link.html", folder / "fifo.html", folder / "new.html"}) {
    std::string error;
    ASSERT_TRUE(replaceFileWith(name, "page", 0640, error)) << name << ": " << error;
    EXPECT_TRUE(isRegular(name)) << name;
    EXPECT_EQ(readText(name), "page") << name;
    struct stat info {};
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << name;
  }
  EXPECT_EQ(readText(planted.target), PlantedTargetText);
  // A folder under the name stays, with the reason given.
  makeFolder(folder / "folder.html");
  std::string error;
  EXPECT_FALSE(replaceFileWith(folder / "folder.html", "page", 0644, error));
  EXPECT_NE(error.find(folder / "folder.html"), std::string::npos) << error;
  // Only the outside file, the three pages and the folder: no temporaries.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 5);
}
