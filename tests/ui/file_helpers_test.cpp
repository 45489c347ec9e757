/*
 * Checks the path and file helpers against small tables and a temporary folder. Extension and name
 * parts are judged from the text alone, while existence, size and folder checks look at real
 * entries on disk.
 */
#include "platform/file_helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_environment.h"

TEST(FileHelpers, TheImageExtensions) {
  struct Case {
    const char* path;
    bool image;
  } cases[] = {
      {"PHOTO.JPEG", true},  {"a.jpg", true},       {"/x/b.Png", true},  {"c.bmp", true},
      {"d.GIF", true},       {"e.tif", true},       {"f.TIFF", true},    {"g.psd", true},
      {"h.tbi", true},       {"photo.webp", false}, {"a.jpg.txt", false}, {"jpg", false},
      {"/x/apng", false},
  };
  // The path is added to a failure, since all cases share this one line.
  for (const Case& c : cases) EXPECT_EQ(hasImageExtension(c.path), c.image) << c.path;
}

// A folder or a pipe is no file: it can neither be opened as one nor measured,
// and asking must not wait for a writer.
TEST(FileHelpers, OnlyARegularFileExistsAndHasASize) {
  TempFolder folder;
  writeText(folder / "five.bin", "12345");
  writeText(folder / "empty", "");
  makeFolder(folder / "sub");
  // Opening a pipe for reading blocks until somebody writes, so a helper that opened it would hang
  // here.
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  struct Case {
    std::string name;
    bool exists;
    long long size;
  } cases[] = {
      {"five.bin", true, 5}, {"empty", true, 0},   {"missing", false, -1},
      {"sub", false, -1},    {"pipe", false, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileExists(folder / c.name), c.exists) << c.name;
    // An empty file has size 0 and anything that is no regular file has -1, so callers can tell
    // the two apart.
    EXPECT_EQ(fileSize(folder / c.name), c.size) << c.name;
  }
  EXPECT_TRUE(isDirectory(folder / "sub"));
  EXPECT_FALSE(isDirectory(folder / "five.bin"));
}

TEST(FileHelpers, NameAndFolderParts) {
  EXPECT_EQ(fileNamePart("/a/b/c.gif"), "c.gif");
  EXPECT_EQ(fileNamePart("c.gif"), "c.gif");
  // A trailing slash leaves an empty name; it does not fall back to the folder's own name.
  EXPECT_EQ(fileNamePart("/a/"), "");
  EXPECT_EQ(folderPart("/a/b/c.gif"), "/a/b");
  // The root keeps its slash, as an empty result means that the path has no folder at all.
  EXPECT_EQ(folderPart("/c.gif"), "/");
  EXPECT_EQ(folderPart("c.gif"), "");
  EXPECT_EQ(joinPath("/a", "b"), "/a/b");
  // No second slash after the root, and none before a name without a folder, which would turn a
  // relative path into an absolute one.
  EXPECT_EQ(joinPath("/", "b"), "/b");
  EXPECT_EQ(joinPath("", "b"), "b");
}
