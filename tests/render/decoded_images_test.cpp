#include "image/decoded_images.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/text.h"
#include "image/image.h"
#include "project/thumbnail.h"
#include "support/image_fixtures.h"

namespace {

class DecodedImagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    startMagickForTests();
    folder = makeTestFolder();
    setDecodedImageBudget(64u << 20);
  }
  void TearDown() override { setDecodedImageBudget(64u << 20); }

  std::string picture(const std::string& name, const std::string& look) {
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(runConvert(look + " '" + path + "'"));
    return path;
  }

  static std::vector<uint8_t> pixels(MagickWand* wand) {
    const size_t width = MagickGetImageWidth(wand), height = MagickGetImageHeight(wand);
    std::vector<uint8_t> rgba(width * height * 4);
    EXPECT_EQ(MagickExportImagePixels(wand, 0, 0, width, height, "RGBA", CharPixel, rgba.data()),
              MagickTrue);
    return rgba;
  }

  // The frame render's read of the file, with nothing kept.
  static std::vector<uint8_t> freshFrame(const std::string& path) {
    const size_t budget = decodedImageBudget();
    setDecodedImageBudget(0);
    WandPtr frame = loadFrameImage(path);
    setDecodedImageBudget(budget);
    return frame ? pixels(frame.get()) : std::vector<uint8_t>{};
  }

  std::string folder;
};

// The thumbnail's decode serves the render, and the render sees exactly what
// reading the file gives: pixels, upright turn, CMYK made sRGB.
TEST_F(DecodedImagesTest, TheListsDecodeServesTheRenderWithTheSamePicture) {
  const std::vector<std::string> paths = {
      picture("plasma.png", "-size 90x60 -seed 3 plasma:fractal"),
      picture("alpha.png", "-size 50x40 xc:none -fill 'rgba(200,30,30,0.5)' -draw 'circle 25,20 25,5'"),
      picture("cmyk.jpg", "-size 60x40 -seed 4 plasma:fractal -colorspace CMYK"),
      makeOrientedJpeg(folder, "turned.jpg", 120, 80, 6),
  };
  for (const std::string& path : paths) {
    const std::vector<uint8_t> expected = freshFrame(path);
    ASSERT_FALSE(expected.empty()) << path;
    ASSERT_EQ(makeThumbnail(path, ThumbnailSize, ThumbnailSize, "").status, 1) << path;
    ASSERT_GT(decodedImageBytesHeld(), 0u) << path;
    WandPtr frame = loadFrameImage(path);
    ASSERT_TRUE(frame) << path;
    EXPECT_EQ(decodedImageBytesHeld(), 0u) << path;  // handed over, not copied
    EXPECT_TRUE(pixels(frame.get()) == expected) << path;
    if (path == paths[3]) {
      EXPECT_TRUE(looksUpright(frame.get()));
    }
    // Handed over once: the next render reads the file.
    frame = loadFrameImage(path);
    ASSERT_TRUE(frame) << path;
    EXPECT_TRUE(pixels(frame.get()) == expected) << path;
  }
}

// A file changed after it was added (rewritten, or replaced by another file)
// is read again: what is kept never stands in for a different file.
TEST_F(DecodedImagesTest, AChangedFileIsReadAgain) {
  const std::string path = picture("frame.png", "-size 40x30 xc:red");
  const std::string other = picture("other.png", "-size 40x30 xc:blue");
  ASSERT_EQ(makeThumbnail(path, ThumbnailSize, ThumbnailSize, "").status, 1);
  ASSERT_GT(decodedImageBytesHeld(), 0u);
  // Same size in bytes, another inode: renamed over the added file.
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
  WandPtr frame = loadFrameImage(path);
  ASSERT_TRUE(frame);
  EXPECT_EQ(pixelAt(frame.get(), 5, 5).blue, 65535);
  EXPECT_EQ(decodedImageBytesHeld(), 0u);

  ASSERT_EQ(makeThumbnail(path, ThumbnailSize, ThumbnailSize, "").status, 1);
  ASSERT_GT(decodedImageBytesHeld(), 0u);
  ASSERT_TRUE(runConvert("-size 40x30 xc:lime '" + path + "'"));  // rewritten in place
  frame = loadFrameImage(path);
  ASSERT_TRUE(frame);
  EXPECT_EQ(pixelAt(frame.get(), 5, 5).green, 65535);
  EXPECT_EQ(pixelAt(frame.get(), 5, 5).blue, 0);
}

// What is kept stays within the budget, the newest kept longest;
// a large JPEG read at a reduced size for its thumbnail is not kept (the
// render needs the whole picture), nor is a file of several images.
TEST_F(DecodedImagesTest, KeepsWithinTheBudgetAndOnlyWholePictures) {
  const size_t onePicture = 100 * 100 * sizeof(PixelPacket);
  setDecodedImageBudget(3 * onePicture);
  std::vector<std::string> paths;
  for (int i = 0; i < 5; ++i) {
    paths.push_back(picture(format("p%d.png", i), format("-size 100x100 xc:'rgb(%d,0,0)'", 40 * i)));
    ASSERT_EQ(makeThumbnail(paths.back(), ThumbnailSize, ThumbnailSize, "").status, 1);
    EXPECT_LE(decodedImageBytesHeld(), decodedImageBudget());
  }
  EXPECT_EQ(decodedImageBytesHeld(), 3 * onePicture);
  setDecodedImageBudget(onePicture);
  EXPECT_EQ(decodedImageBytesHeld(), onePicture);
  EXPECT_FALSE(takeDecodedImage(paths[3]));
  EXPECT_TRUE(takeDecodedImage(paths[4]));
  EXPECT_EQ(decodedImageBytesHeld(), 0u);

  setDecodedImageBudget(64u << 20);
  const std::string photo = picture("photo.jpg", "-size 800x600 -seed 2 plasma:fractal");
  ASSERT_EQ(makeThumbnail(photo, ThumbnailSize, ThumbnailSize, "").status, 1);
  EXPECT_FALSE(takeDecodedImage(photo));
  const std::string layers = picture("layers.tif", "-size 30x20 xc:red xc:blue");
  makeThumbnail(layers, ThumbnailSize, ThumbnailSize, "");
  EXPECT_FALSE(takeDecodedImage(layers));
  EXPECT_EQ(decodedImageBytesHeld(), 0u);

  // Emptying the list lets go of what was kept for its frames.
  ThumbnailStore store;
  ASSERT_EQ(makeThumbnail(paths[0], ThumbnailSize, ThumbnailSize, "").status, 1);
  ASSERT_GT(decodedImageBytesHeld(), 0u);
  store.clear();
  EXPECT_EQ(decodedImageBytesHeld(), 0u);
}

}  // namespace
