#include "app/orderly_exit.h"

#include <filesystem>
#include <gtest/gtest.h>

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
