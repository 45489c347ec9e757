/*
 * Crops the pictures of chosen frames and checks the rectangle arithmetic below it. A crop reads
 * each frame's file, writes the cut picture to a new file from a callback, and points the frame at
 * it with a new thumbnail. The originals are not written, so undo can return to them and redo to
 * the cropped files. If one picture fails, no frame changes and no new file stays.
 */
#include "project/crop_frames.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "image/image.h"
#include "image/wand.h"
#include "platform/app_paths.h"
#include "platform/path_rules.h"
#include "project/edit_history.h"
#include "project/frame_files.h"
#include "support/image_fixtures.h"
#include "support/media_fixtures.h"
#include "support/recording_services.h"

namespace {
class CropFramesTest : public ::testing::Test {
protected:
  void SetUp() override { startMagickForTests(); }

  // A 60 x 40 picture: red left of x = 20, green from x = 20 to 39, blue
  // from 40; the bottom 10 rows white.
  std::string stripes(const std::string& name) {
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(runConvert("-size 20x40 xc:red xc:lime xc:blue +append -fill white -draw 'rectangle 0,30 59,39' '" + path + "'"));
    return path;
  }
  // Hands cropFrames the way to make its output files, in the folder `frames`, which is apart from
  // the sources in `folder`. The lambda holds `this`, so it must not outlive the test. Note that
  // `frames` is a path here, while project.frames is the list.
  NewFrameFile intoFrames() {
    return [this](std::string& path) { return createFrameFileIn(frames, "10-00-00", "png", path); };
  }
  struct FileStamp {
    off_t size;
    time_t modified;
  };
  FileStamp stamp(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return {info.st_size, info.st_mtime};
  }

  RecordingServices recorder;
  std::string folder = makeTestFolder();
  std::string frames = makeTestFolder();
  TestProject project;
};

// Reads the whole file again for one pixel, so it shows what was written to disk. x and y count
// from the corner of the cropped picture.
Rgba pixelOf(const std::string& path, long x, long y) {
  WandPtr wand = newWand();
  EXPECT_EQ(readImage(wand.get(), path), 1) << path;
  return pixelAt(wand.get(), x, y);
}
}  // namespace

// In a 60 x 40 picture, a rectangle that sticks out is cut at the edge, not shifted: from -5 with
// size 20, the 15 inside remain. One that lies outside, or has no width, becomes all zeros.
TEST(CropRects, RectanglesStayInsideThePicture) {
  struct Case {
    CropRect in;
    CropRect out;
  };
  const std::vector<Case> cases = {
      {{10, 5, 20, 10}, {10, 5, 20, 10}},   {{-5, -5, 20, 20}, {0, 0, 15, 15}},
      {{50, 30, 40, 40}, {50, 30, 10, 10}}, {{70, 0, 5, 5}, {0, 0, 0, 0}},
      {{0, 0, 0, 10}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const CropRect cut = clampCrop(c.in, 60, 40);
    EXPECT_EQ(cut.x, c.out.x);
    EXPECT_EQ(cut.y, c.out.y);
    EXPECT_EQ(cut.width, c.out.width);
    EXPECT_EQ(cut.height, c.out.height);
  }
  // The corners may come in either order. From (30, 35) to (10, 5) the smaller values give the
  // origin, and the differences give 20 x 30.
  const CropRect dragged = cropFromCorners(30, 35, 10, 5, 60, 40);
  EXPECT_EQ(dragged.x, 10);
  EXPECT_EQ(dragged.y, 5);
  EXPECT_EQ(dragged.width, 20);
  EXPECT_EQ(dragged.height, 30);
  // A move keeps the size and stops at the edges: x can reach at most 60 - 20 = 40, and y stops at
  // 0.
  const CropRect moved = moveCrop({10, 5, 20, 10}, 100, -100, 60, 40);
  EXPECT_EQ(moved.x, 40);
  EXPECT_EQ(moved.y, 0);
  EXPECT_EQ(moved.width, 20);
}

TEST_F(CropFramesTest, CroppedPicturesAreNewFilesAndTheOriginalsStay) {
  const std::string first = stripes("a.png");
  const std::string second = stripes("b.png");
  const FileStamp before = stamp(first);
  ASSERT_EQ(addImageFile(project.context, -1, first, 0.2f), 1);
  ASSERT_EQ(addImageFile(project.context, -1, second, 0.3f), 1);
  project.frames.at(1)->frameText->caption = "kept";

  EditHistory history;
  // The state before the edit must be taken before cropFrames changes the rows, and commit
  // afterwards closes the step. Without this pair the undo below would have nothing to go back to.
  history.begin(project.frames, {{0, 1}, 0});
  ASSERT_EQ(cropFrames(project.context, {0, 1}, {15, 0, 30, 30}, intoFrames()), 2);
  history.commit(EditKind::Crop, project.frames, {{0, 1}, 0});

  for (int row = 0; row < 2; ++row) {
    const std::string made = project.frames.at(row)->sourcePath;
    EXPECT_EQ(made.rfind(frames + "/", 0), 0u) << made;
    PictureSize size = pingImageSize(made);
    EXPECT_EQ(size.width, 30);
    EXPECT_EQ(size.height, 30);
    // x 15..19 red, 20..39 green, 40..44 blue; the white rows are gone.
    EXPECT_GT(pixelOf(made, 2, 10).red, 0.9);
    EXPECT_GT(pixelOf(made, 15, 29).green, 0.9);
    EXPECT_LT(pixelOf(made, 15, 29).red, 0.1);
    EXPECT_GT(pixelOf(made, 28, 0).blue, 0.9);
  }
  EXPECT_FLOAT_EQ(project.frames.at(1)->delay, 0.3f);
  EXPECT_EQ(project.frames.at(1)->frameText->caption, "kept");
  // Adding the two files used thumbnails 0 and 1, and the crop made 2 and 3. The old ones stay in
  // the list, which is how undo can set row 0 back to index 0.
  EXPECT_EQ(project.frames.at(1)->thumbnailIndex, 3);
  EXPECT_EQ(project.thumbnails.images.size(), 4u);
  // The originals were only read.
  EXPECT_EQ(stamp(first).size, before.size);
  EXPECT_EQ(pingImageSize(first).width, 60);

  const std::string cropped = project.frames.at(0)->sourcePath;
  ASSERT_TRUE(history.undo(project.frames, project.thumbnails));
  EXPECT_EQ(project.frames.at(0)->sourcePath, first);
  EXPECT_EQ(project.frames.at(0)->thumbnailIndex, 0);
  // The undone step's file stays for its redo.
  EXPECT_TRUE(pingImageSize(cropped).ok);
  ASSERT_TRUE(history.redo(project.frames, project.thumbnails));
  EXPECT_EQ(project.frames.at(0)->sourcePath, cropped);
}

// The same rectangle is cut again for each picture. In the 60 x 40 one it fits whole, and in the
// 20 x 20 one only 10 x 10 remains from x = 10 and y = 10.
TEST_F(CropFramesTest, EachPictureIsCutToItsOwnSize) {
  const std::string big = stripes("big.png");
  const std::string small = makeSolidImage(folder, "small.png", 20, 20, "blue");
  ASSERT_EQ(addImageFile(project.context, -1, big, 0.2f), 1);
  ASSERT_EQ(addImageFile(project.context, -1, small, 0.2f), 1);
  ASSERT_EQ(cropFrames(project.context, {0, 1}, {10, 10, 40, 20}, intoFrames()), 2);
  EXPECT_EQ(pingImageSize(project.frames.at(0)->sourcePath).width, 40);
  EXPECT_EQ(pingImageSize(project.frames.at(1)->sourcePath).width, 10);
  EXPECT_EQ(pingImageSize(project.frames.at(1)->sourcePath).height, 10);
}

TEST_F(CropFramesTest, AFailureLeavesTheListAndNoFiles) {
  const std::string good = stripes("good.png");
  const std::string gone = stripes("gone.png");
  ASSERT_EQ(addImageFile(project.context, -1, good, 0.2f), 1);
  ASSERT_EQ(addImageFile(project.context, -1, gone, 0.2f), 1);
  // Removed only after it was added, so the row is in the list but its file can't be read when the
  // crop comes to it.
  std::remove(gone.c_str());
  // The first picture could be cropped, yet the result is 0 and its row keeps the old path. Either
  // all the chosen rows change or none does.
  EXPECT_EQ(cropFrames(project.context, {0, 1}, {0, 0, 10, 10}, intoFrames()), 0);
  EXPECT_EQ(project.frames.at(0)->sourcePath, good);
  EXPECT_EQ(project.frames.at(1)->sourcePath, gone);
  std::vector<std::string> left;
  listImageFiles(frames, left);
  EXPECT_TRUE(left.empty());
  EXPECT_FALSE(recorder.messages().empty());
}
