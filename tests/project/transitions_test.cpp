#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "image/image.h"
#include "platform/app_paths.h"
#include "project/thumbnail.h"
#include "project/transitions.h"
#include "support/image_fixtures.h"
#include "support/media_fixtures.h"
#include "support/planted_names.h"
#include "support/recording_services.h"

namespace {
class TransitionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    startMagickForTests();
    appPaths().workFolder = work;
  }
  // Frames whose images are grey levels 0, 20, 40 ... so every blend tells
  // which two frames it came from.
  void addGreyFrames(int count) {
    for (int i = 0; i < count; ++i) {
      std::string colour = "gray(" + std::to_string(i * 20) + ")";
      project.frames.append(makeFrameEntry(
          makeSolidImage(folder, "g" + std::to_string(i) + ".png", 12, 12, colour), 0.5f));
    }
  }
  size_t workFiles() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(work),
                                             std::filesystem::directory_iterator()));
  }
  RecordingServices recorder;
  std::string folder = makeTestFolder();
  std::string work = makeTestFolder();
  TestProject project;
};
}  // namespace

TEST_F(TransitionsTest, AfterRowsTwoAndNineOfTenWithThreeFrames) {
  addGreyFrames(10);
  ASSERT_TRUE(addTransitions(project.context, 3, {9, 2}, "#ffffff"));
  ASSERT_EQ(project.frames.count(), 16);
  // Rows 3..5 blend frame 2 (grey 40) into frame 3 (grey 60); rows 13..15
  // blend frame 9 (grey 180) into frame 0 (grey 0).
  struct Expect {
    int row;
    double grey;
  };
  for (const Expect& e : {Expect{3, 45}, Expect{4, 50}, Expect{5, 55}, Expect{13, 135},
                          Expect{14, 90}, Expect{15, 45}}) {
    const FrameEntry& entry = *project.frames.at(e.row);
    EXPECT_EQ(entry.isTransition, 1) << e.row;
    EXPECT_FLOAT_EQ(static_cast<float>(entry.delay), 0.08f) << e.row;
    EXPECT_NEAR(meanGrey(entry.sourcePath), e.grey, 1.5) << e.row;
  }
  EXPECT_EQ(project.frames.at(6)->sourcePath, folder + "/g3.png");
  EXPECT_EQ(project.frames.at(12)->sourcePath, folder + "/g9.png");
  // Rows were walked from the end: the first progress line is for row 9.
  auto status = recorder.statusParts();
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status[0].second.rfind("创建过渡动画: 1 / 2 ", 0), 0u) << status[0].second;

  EXPECT_EQ(removeAllTransitions(project.frames), 6);
  EXPECT_EQ(project.frames.count(), 10);
  EXPECT_EQ(removeAllTransitions(project.frames), 0);
  EXPECT_EQ(project.frames.count(), 10);
}

TEST_F(TransitionsTest, OneFrameBlendsAtHalfOverTheBackground) {
  project.frames.append(makeFrameEntry(makeSolidImage(folder, "red.png", 20, 20, "red"), 1));
  // The later picture is smaller: it sits centred (5..14) on the background.
  project.frames.append(makeFrameEntry(makeSolidImage(folder, "blue.png", 10, 10, "blue"), 1));
  ASSERT_TRUE(addTransitions(project.context, 1, {0}, "#ffffff"));
  ASSERT_EQ(project.frames.count(), 3);
  const FrameEntry& blend = *project.frames.at(1);
  EXPECT_FLOAT_EQ(static_cast<float>(blend.delay), 0.1f);
  EXPECT_EQ(blend.delayText, "0.1秒");
  WandPtr image = newWand();
  ASSERT_EQ(readImage(image.get(), blend.sourcePath), 1);
  EXPECT_EQ(MagickGetImageWidth(image.get()), 20u);
  EXPECT_EQ(MagickGetImageHeight(image.get()), 20u);
  Rgba overBlue = pixelAt(image.get(), 7, 7);
  EXPECT_NEAR(overBlue.red / 257, 127.5, 2);
  EXPECT_NEAR(overBlue.blue / 257, 127.5, 2);
  Rgba overWhite = pixelAt(image.get(), 2, 2);
  EXPECT_NEAR(overWhite.red / 257, 255, 2);
  EXPECT_NEAR(overWhite.green / 257, 127.5, 2);
  // The marker was laid on the transition row's thumbnail.
  ASSERT_EQ(project.thumbnails.images.size(), 1u);
  EXPECT_EQ(blend.thumbnailIndex, 0);
}

TEST_F(TransitionsTest, TheLimitCountsAllFramesToBeAdded) {
  std::string still = makeSolidImage(folder, "s.png", 4, 4, "red");
  appendPlainFrames(project.frames, 1890, still);
  EXPECT_FALSE(addTransitions(project.context, 6, {0, 1}, "#ffffff"));
  ASSERT_EQ(recorder.messageTexts().size(), 1u);
  EXPECT_EQ(recorder.messageTexts()[0],
            "已添加图片(1890) + 将要添加的过渡动画图片(12) = 1902 张\n\n不能超过 1900 张图片！");
  EXPECT_EQ(project.frames.count(), 1890);
  EXPECT_TRUE(addTransitions(project.context, 5, {0, 1}, "#ffffff"));
  EXPECT_EQ(project.frames.count(), 1900);
}

TEST_F(TransitionsTest, UnreadableSourceEndsTheCommandAndKeepsTheList) {
  addGreyFrames(3);
  std::string broken = folder + "/broken.png";
  writeBytes(broken, "not an image at all");
  project.frames.at(1)->sourcePath = broken;
  // Row 2 blends into row 0 fine; row 1 cannot be read.
  EXPECT_FALSE(addTransitions(project.context, 2, {1, 2}, "#ffffff"));
  ASSERT_EQ(recorder.messages().size(), 1u);
  EXPECT_EQ(recorder.messages()[0].text, "读取图片：" + broken + " 出错");
  EXPECT_EQ(recorder.messages()[0].title, "错误");
  EXPECT_EQ(project.frames.count(), 3);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(project.frames.at(row)->isTransition, 0);
  EXPECT_EQ(workFiles(), 0u);
}

TEST_F(TransitionsTest, UnwritableFrameFileEndsTheCommandAndKeepsTheList) {
  addGreyFrames(2);
  appPaths().workFolder = work + "/no-such-folder";
  EXPECT_FALSE(addTransitions(project.context, 2, {0}, "#ffffff"));
  ASSERT_EQ(recorder.messageTexts().size(), 1u);
  const std::string text = recorder.messageTexts()[0];
  EXPECT_EQ(text.rfind("创建过渡动画帧图片时发生错误\n\n" + work + "/no-such-folder/", 0), 0u)
      << text;
  EXPECT_NE(text.find(".png: No such file or directory"), std::string::npos) << text;
  EXPECT_EQ(project.frames.count(), 2);
}

TEST_F(TransitionsTest, EarlierFrameWithAlphaIsFadedThroughItsAlpha) {
  std::string red = folder + "/red-alpha.png";
  ASSERT_TRUE(runConvert("-size 10x10 xc:red -alpha set 'PNG32:" + red + "'"));
  project.frames.append(makeFrameEntry(red, 1));
  project.frames.append(makeFrameEntry(makeSolidImage(folder, "blue.png", 10, 10, "blue"), 1));
  ASSERT_TRUE(addTransitions(project.context, 3, {0}, "none"));
  // Weights 0.75, 0.5, 0.25 of the red frame over the blue one.
  for (int i = 1; i <= 3; ++i) {
    WandPtr image = newWand();
    ASSERT_EQ(readImage(image.get(), project.frames.at(i)->sourcePath), 1);
    Rgba p = pixelAt(image.get(), 5, 5);
    double weight = 1 - i * 0.25;
    EXPECT_NEAR(p.red / 257, 255 * weight, 2) << i;
    EXPECT_NEAR(p.blue / 257, 255 * (1 - weight), 2) << i;
    EXPECT_NEAR(p.alpha / 257, 255, 1) << i;
  }
}

TEST_F(TransitionsTest, WorkFolderNameIsNotReadAsFileNameOptions) {
  addGreyFrames(2);
  std::string odd = work + "/100%d";
  ASSERT_TRUE(std::filesystem::create_directory(odd));
  appPaths().workFolder = odd;
  ASSERT_TRUE(addTransitions(project.context, 2, {0}, "#ffffff"));
  ASSERT_EQ(project.frames.count(), 4);
  EXPECT_EQ(project.frames.at(1)->sourcePath.rfind(odd + "/", 0), 0u);
  EXPECT_NEAR(meanGrey(project.frames.at(1)->sourcePath), 20.0 / 3, 1.5);
  EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(TransitionsTest, LargerLaterFrameIsFittedIntoTheEarlierFramesSize) {
  project.frames.append(makeFrameEntry(makeSolidImage(folder, "red.png", 20, 10, "red"), 1));
  project.frames.append(makeFrameEntry(makeSolidImage(folder, "blue.png", 40, 30, "blue"), 1));
  ASSERT_TRUE(addTransitions(project.context, 1, {0}, "#ffffff"));
  WandPtr image = newWand();
  ASSERT_EQ(readImage(image.get(), project.frames.at(1)->sourcePath), 1);
  EXPECT_EQ(MagickGetImageWidth(image.get()), 20u);
  EXPECT_EQ(MagickGetImageHeight(image.get()), 10u);
  // 40 x 30 scaled to 13 x 10, centred at x 3..15: half red over blue there,
  // half red over the white background beside it.
  Rgba middle = pixelAt(image.get(), 9, 5);
  EXPECT_NEAR(middle.red / 257, 127.5, 2);
  EXPECT_NEAR(middle.blue / 257, 127.5, 2);
  Rgba corner = pixelAt(image.get(), 19, 9);
  EXPECT_NEAR(corner.red / 257, 255, 2);
  EXPECT_NEAR(corner.blue / 257, 127.5, 2);
}

// Landscape to portrait: every in-between frame shows the second picture in
// its fitted box only, never at its own size in the corner.
TEST_F(TransitionsTest, PortraitAfterLandscapeBlendsOnlyInsideItsFittedBox) {
  project.frames.append(makeFrameEntry(makeSolidImage(folder, "wide.png", 400, 300, "blue"), 1));
  project.frames.append(makeFrameEntry(makeSolidImage(folder, "tall.png", 200, 300, "red"), 1));
  ASSERT_TRUE(addTransitions(project.context, 3, {0}, "#000000"));
  ASSERT_EQ(project.frames.count(), 5);
  for (int row = 1; row <= 3; ++row) {
    WandPtr image = newWand();
    ASSERT_EQ(readImage(image.get(), project.frames.at(row)->sourcePath), 1);
    ASSERT_EQ(MagickGetImageWidth(image.get()), 400u);
    ASSERT_EQ(MagickGetImageHeight(image.get()), 300u);
    std::vector<uint8_t> rgb(400 * 300 * 3);
    ASSERT_EQ(MagickExportImagePixels(image.get(), 0, 0, 400, 300, "RGB", CharPixel, rgb.data()),
              MagickTrue);
    int redOutside = 0, redInside = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) {
        const bool red = rgb[(static_cast<size_t>(y) * 400 + x) * 3] > 10;
        if (x >= 100 && x < 300) redInside += red;
        else redOutside += red;
      }
    EXPECT_EQ(redOutside, 0) << row;
    EXPECT_EQ(redInside, 200 * 300) << row;
  }
}

TEST_F(TransitionsTest, SourceNamesThatLookLikeReadOptionsAreReadAsFiles) {
  // The names exist as they are, so the library takes them literally.
  std::string red = makeSolidImage(folder, "plain-red.png", 8, 8, "red");
  std::string blue = makeSolidImage(folder, "plain-blue.png", 8, 8, "blue");
  for (const char* name : {"a[1].png", "png:x.png", "x.png[0]"}) {
    TestProject fresh;
    std::string odd = folder + "/" + name;
    std::filesystem::copy_file(red, odd, std::filesystem::copy_options::overwrite_existing);
    fresh.frames.append(makeFrameEntry(odd, 1));
    fresh.frames.append(makeFrameEntry(blue, 1));
    ASSERT_TRUE(addTransitions(fresh.context, 1, {0}, "#ffffff")) << name;
    ASSERT_EQ(fresh.frames.count(), 3) << name;
    WandPtr image = newWand();
    ASSERT_EQ(readImage(image.get(), fresh.frames.at(1)->sourcePath), 1) << name;
    Rgba p = pixelAt(image.get(), 4, 4);
    EXPECT_NEAR(p.red / 257, 127.5, 2) << name;
    EXPECT_NEAR(p.blue / 257, 127.5, 2) << name;
  }
  EXPECT_TRUE(recorder.messages().empty());
}

// Links and FIFOs planted under the next frame names neither receive a
// transition frame nor hold the run: the frames take the next free names.
TEST_F(TransitionsTest, PlantedFrameNamesArePassedOver) {
  addGreyFrames(2);
  HangGuard guard;
  PlantedNames planted = plantNames(nextFrameFileNames(work, "png", 6), folder + "/outside");
  ASSERT_TRUE(addTransitions(project.context, 3, {0}, "#ffffff"));
  ASSERT_EQ(project.frames.count(), 5);
  for (int row = 1; row <= 3; ++row) {
    const std::string& path = project.frames.at(row)->sourcePath;
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) << path;
    EXPECT_NEAR(meanGrey(path), 5.0 * row, 1.5) << path;
  }
  EXPECT_TRUE(planted.untouched());
  EXPECT_TRUE(recorder.messageTexts().empty());
}

namespace {
// The picture of a file, 8 bits a channel, RGBA.
std::vector<uint8_t> rgbaOf(MagickWand* wand) {
  const size_t width = MagickGetImageWidth(wand), height = MagickGetImageHeight(wand);
  std::vector<uint8_t> rgba(width * height * 4);
  MagickExportImagePixels(wand, 0, 0, width, height, "RGBA", CharPixel, rgba.data());
  return rgba;
}

// The mean difference of two pictures of one size, in levels of 255.
double meanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) sum += std::abs(a[i] - b[i]);
  return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

// The in-between picture as the image library blends it: the earlier picture
// faded to `weight` (through its alpha when it has one) laid over the later
// one fitted into the earlier one's size.
std::vector<uint8_t> libraryBlend(const std::string& earlierPath, const std::string& laterPath,
                                  double weight, const std::string& background) {
  WandPtr earlier = newWand(), later = newWand();
  EXPECT_EQ(readImage(earlier.get(), earlierPath), 1);
  EXPECT_EQ(readImage(later.get(), laterPath), 1);
  WandPtr fitted = fitToCanvas(static_cast<int>(MagickGetImageWidth(earlier.get())),
                               static_cast<int>(MagickGetImageHeight(earlier.get())),
                               std::move(later), background);
  if (!fitted) return {};
  if (MagickGetImageAlphaChannel(earlier.get()) == MagickTrue)
    MagickEvaluateImageChannel(earlier.get(), OpacityChannel, MultiplyEvaluateOperator, weight);
  else
    MagickSetImageOpacity(earlier.get(), weight);
  MagickCompositeImage(fitted.get(), earlier.get(), OverCompositeOp, 0, 0);
  return rgbaOf(fitted.get());
}
}  // namespace

// Photograph-like pictures (every pixel its own), opaque and with alpha (at
// 16 bits a channel), of different sizes, each the source of two pairs:
// every frame file holds the library's blend pixel for pixel, however the
// sources are decoded and the files compressed, and its thumbnail is the
// file's.
TEST_F(TransitionsTest, FrameFilesHoldTheLibrarysBlendPixelForPixel) {
  const std::string sources[] = {folder + "/noise.jpg", folder + "/alpha.png", folder + "/grey.jpg"};
  ASSERT_TRUE(runConvert("-size 300x200 -seed 1 xc:gray +noise Random '" + sources[0] + "'"));
  ASSERT_TRUE(runConvert("-size 240x260 -seed 2 xc:\"rgba(120,60,30,0.6)\" +noise Random -depth 16 '" +
                         sources[1] + "'"));
  ASSERT_TRUE(runConvert("-size 300x200 -seed 3 xc:gray +noise Random -colorspace Gray '" +
                         sources[2] + "'"));
  constexpr int PerPair = 3;
  for (const char* background : {"#ffffff", "none"}) {
    project.frames.clear();
    for (const std::string& source : sources) project.frames.append(makeFrameEntry(source, 0.5f));
    ASSERT_TRUE(addTransitions(project.context, PerPair, {0, 1, 2}, background)) << background;
    ASSERT_EQ(project.frames.count(), 3 + 3 * PerPair) << background;
    for (int pair = 0; pair < 3; ++pair)
      for (int i = 0; i < PerPair; ++i) {
        const int row = pair * (PerPair + 1) + 1 + i;
        const double weight = 1.0 - (i + 1) * (1.0 / (PerPair + 1));
        WandPtr written = newWand();
        ASSERT_EQ(readImage(written.get(), project.frames.at(row)->sourcePath), 1) << row;
        const std::vector<uint8_t> expected =
            libraryBlend(sources[pair], sources[(pair + 1) % 3], weight, background);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(rgbaOf(written.get()) == expected) << background << ", row " << row;
        // The row's thumbnail, mixed from the shrunk sources, looks as the
        // one made from the file would.
        WandPtr marker = transitionMarkerImage();
        const ThumbnailResult fromFile = makeThumbnail(project.frames.at(row)->sourcePath, ThumbnailSize,
                                                       ThumbnailSize, "", marker.get(), 1, 0);
        const Thumbnail& shown =
            project.thumbnails.images[static_cast<size_t>(project.frames.at(row)->thumbnailIndex)];
        ASSERT_EQ(fromFile.status, 1);
        ASSERT_EQ(shown.rgba.size(), fromFile.image.rgba.size());
        // (Neighbouring in-between rows differ by about 9 levels.)
        EXPECT_LE(meanDifference(shown.rgba, fromFile.image.rgba), 3.0) << background << ", row " << row;
      }
  }
}
