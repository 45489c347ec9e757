#include <gtest/gtest.h>

#include <regex>

#include "platform/app_paths.h"
#include "platform/file_helpers.h"
#include "platform/folders.h"
#include "project/frame_files.h"
#include "support/image_fixtures.h"
#include "support/planted_names.h"

namespace {
int counterOf(const std::string& path) {
  std::smatch match;
  std::string name = fileNamePart(path);
  if (!std::regex_match(name, match, std::regex(R"(\d\d-\d\d-\d\d-(\d+)\.(png|jpg))"))) return -1;
  return std::stoi(match[1]);
}
}  // namespace

TEST(FrameFiles, NamesWithinOneSecondStayDistinctAndSkipExistingFiles) {
  std::string folder = makeTestFolder();
  std::string first = newFrameFilePathIn(folder, "12-00-00", "png");
  int counter = counterOf(first);
  ASSERT_GE(counter, 1001) << first;
  EXPECT_EQ(first, folder + "/12-00-00-" + std::to_string(counter) + ".png");
  // Files already there under the next two numbers are passed over.
  writeBytes(folder + "/12-00-00-" + std::to_string(counter + 1) + ".jpg", "x");
  writeBytes(folder + "/12-00-00-" + std::to_string(counter + 2) + ".jpg", "x");
  EXPECT_EQ(newFrameFilePathIn(folder, "12-00-00", "jpg"),
            folder + "/12-00-00-" + std::to_string(counter + 3) + ".jpg");
}

TEST(FrameFiles, TheWorkFolderCounterIsSharedAndGrows) {
  appPaths().workFolder = makeTestFolder();
  std::string a = newFrameFilePath("png");
  std::string b = newFrameFilePath("jpg");
  EXPECT_NE(a, b);
  EXPECT_EQ(folderPart(a), appPaths().workFolder);
  EXPECT_EQ(counterOf(b), counterOf(a) + 1) << a << " " << b;
  EXPECT_EQ(frameFileTimeText().size(), 8u);
}

// Frame files go to the program's own folder inside the WorkFolder, the one
// its exit empties, however they are made.
TEST(FrameFiles, FramesGoToTheProgramsOwnFolder) {
  AppPaths saved = appPaths();
  appPaths().workFolder = makeTestFolder();
  appPaths().ownWorkFolder = appPaths().workFolder + "/run-own";
  ASSERT_TRUE(makeFolders(appPaths().ownWorkFolder));
  std::string created;
  NewFile file = createFrameFile("png", created);
  ASSERT_TRUE(file.valid()) << created;
  EXPECT_EQ(folderPart(created), appPaths().ownWorkFolder);
  EXPECT_EQ(folderPart(newFrameFilePath("jpg")), appPaths().ownWorkFolder);
  appPaths() = saved;
}

// The next names planted as links and FIFOs are passed over: the frame file
// is a new file under a later counter, and the planted names stay as they are.
TEST(FrameFiles, ACreatedFrameFilePassesOverPlantedLinksAndFifos) {
  std::string folder = makeTestFolder();
  HangGuard guard;
  const int next = counterOf(newFrameFilePathIn(folder, "12-00-00", "png")) + 1;
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i)
    names.push_back(folder + "/12-00-00-" + std::to_string(next + i) + ".png");
  PlantedNames planted = plantNames(names, makeTestFolder() + "/outside");
  std::string path;
  NewFile file = createFrameFileIn(folder, "12-00-00", "png", path);
  ASSERT_TRUE(file.valid()) << path;
  EXPECT_EQ(path, folder + "/12-00-00-" + std::to_string(next + 4) + ".png");
  EXPECT_TRUE(planted.untouched());
  // A folder that cannot hold a file ends the walk with its reason.
  NewFile none = createFrameFileIn(folder + "/gone", "12-00-00", "png", path);
  EXPECT_FALSE(none.valid());
  EXPECT_EQ(folderPart(path), folder + "/gone");
}
