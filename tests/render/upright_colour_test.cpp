// Pictures reach every output upright, and frames are colour images before
// anything is drawn on them.
#include <gtest/gtest.h>

#include "render/gif_export.h"
#include "render/prepare_output.h"
#include "render/render_frame.h"
#include "support/image_fixtures.h"
#include "support/recording_services.h"

namespace {

// Lets runGifExport run with nobody watching: the test judges the export by its outcome and the
// file written, so every report is dropped.
class NullSink : public ProgressSink {
public:
  void setRange(int) override {}
  void setText(const std::string&) override {}
  void setPosition(int) override {}
  void setStopEnabled(bool) override {}
  void complete(JobOutcome) override {}
};

// The test framework builds a new fixture for each test, so the folder made by the member
// initialiser is not shared, and file names such as copy.jpg may recur between tests.
class UprightColourTest : public ::testing::Test {
protected:
  void SetUp() override { startMagickForTests(); }
  // The upright picture is 40 x 60 whatever the tag. Unequal sides matter: a quarter turn that is
  // missed or made twice shows up in the width and height.
  std::string oriented(int orientation) {
    return makeOrientedJpeg(folder, "o" + std::to_string(orientation) + ".jpg", 40, 60,
                            orientation);
  }
  RecordingServices recorder;
  std::string folder = makeTestFolder();
  FontFileTable fonts;
};

// Upright, half turn, and the two quarter turns. With 6 and 8 the stored picture is 60 x 40, with
// 1 and 3 it is 40 x 60.
const int Orientations[] = {1, 3, 6, 8};

}  // namespace

// For 6 and 8 the header's size has to be swapped from the stored 60 x 40, while the orientation
// is still reported as the file has it.
TEST_F(UprightColourTest, HeaderGivesTheUprightSize) {
  for (int orientation : Orientations) {
    ImageHeader header = readImageHeader(oriented(orientation));
    ASSERT_TRUE(header.ok) << orientation;
    EXPECT_EQ(header.orientation, orientation);
    EXPECT_EQ(header.width, 40) << orientation;
    EXPECT_EQ(header.height, 60) << orientation;
  }
}

TEST_F(UprightColourTest, ReadImageIsUprightAndTheTagCleared) {
  for (int orientation : Orientations) {
    const std::string path = oriented(orientation);
    WandPtr wand = newWand();
    ASSERT_EQ(readImage(wand.get(), path), 1) << orientation;
    EXPECT_EQ(MagickGetImageWidth(wand.get()), 40u) << orientation;
    EXPECT_EQ(MagickGetImageHeight(wand.get()), 60u) << orientation;
    EXPECT_TRUE(looksUpright(wand.get())) << orientation;
    // The pixels are already turned, so a tag left at 6 would make the next reader of a written
    // copy turn them again.
    EXPECT_EQ(MagickGetImageOrientation(wand.get()), TopLeftOrientation);
    // Written and read again, it is not turned a second time.
    const std::string copy = folder + "/copy.jpg";
    ASSERT_EQ(writeImage(wand.get(), copy), 1);
    WandPtr again = newWand();
    ASSERT_EQ(readImage(again.get(), copy), 1);
    EXPECT_EQ(MagickGetImageWidth(again.get()), 40u) << orientation;
    EXPECT_TRUE(looksUpright(again.get())) << orientation;
  }
}

TEST_F(UprightColourTest, RenderedFrameAndGifAreUprightAtTheFirstFramesUprightSize) {
  for (int orientation : Orientations) {
    const std::string path = oriented(orientation);
    FrameList frames;
    frames.append(makeFrameEntry(path, 0.1));
    frames.append(makeFrameEntry(path, 0.1));
    OutputSettings output;
    output.sizeFromFirstFrame = true;
    // Has to come before rendering: it fills in the width and height that renderFrame and
    // runGifExport receive through the context.
    ASSERT_EQ(prepareOutput(output, frames), PrepareResult::Ready);
    EXPECT_EQ(output.width, 40) << orientation;
    EXPECT_EQ(output.height, 60) << orientation;

    WandPtr frame = renderFrame(*frames.at(0), RenderMode::GifMode, RenderContext{output, fonts});
    ASSERT_TRUE(frame);
    EXPECT_TRUE(looksUpright(frame.get())) << orientation;

    const std::string target = folder + "/o" + std::to_string(orientation) + ".gif";
    NullSink sink;
    StopFlag stop{0};
    ASSERT_EQ(runGifExport(frames, RenderContext{output, fonts}, target, sink, stop),
              JobOutcome::Finished);
    WandPtr gif = newWand();
    ASSERT_EQ(readImage(gif.get(), target), 1);
    // The export had two frames, so the wand may hold several images; the size and colours below
    // are those of the first.
    MagickSetIteratorIndex(gif.get(), 0);
    EXPECT_EQ(MagickGetImageWidth(gif.get()), 40u) << orientation;
    EXPECT_EQ(MagickGetImageHeight(gif.get()), 60u) << orientation;
    EXPECT_TRUE(looksUpright(gif.get())) << orientation;
  }
  // The recorder lives through the whole loop, so one message for any orientation fails the test.
  EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(UprightColourTest, UprightLogoIsPlacedByItsUprightSize) {
  OutputSettings output;
  output.width = 100;
  output.height = 100;
  output.logoEnabled = true;
  output.logoPath = oriented(6);
  output.logoPosition = 3;  // bottom right
  // Left empty: the size is given outright and does not have to come from a first frame.
  FrameList frames;
  ASSERT_EQ(prepareOutput(output, frames), PrepareResult::Ready);
  ASSERT_TRUE(output.logo);
  EXPECT_EQ(MagickGetImageWidth(output.logo.get()), 40u);
  // From the upright 40 x 60 logo: 100 - 40 = 60 across and 100 - 60 = 40 down. The stored 60 x 40
  // would give 40 and 60, the two values exchanged.
  EXPECT_EQ(output.logoX, 60);
  EXPECT_EQ(output.logoY, 40);
  EXPECT_TRUE(looksUpright(output.logo.get()));
}

// A grey picture already at the output size used to pass through in the
// library's grey colour space, and the red logo drawn on it came out grey.
TEST_F(UprightColourTest, GreyFrameAtOutputSizeKeepsARedLogoRed) {
  struct Case {
    const char* name;
    const char* type;
  };
  // Two encodings of the same grey, since each format has its own way of storing a picture without
  // colour.
  for (const Case& c : {Case{"grey.jpg", "JPEG:"}, Case{"grey.png", "PNG8:"}}) {
    const std::string grey = folder + "/" + c.name;
    ASSERT_TRUE(runConvert("-size 40x30 xc:'gray(128)' -colorspace Gray '" + std::string(c.type) +
                           grey + "'"));
    const std::string logo = folder + "/logo.png";
    ASSERT_TRUE(runConvert("-size 10x10 xc:red 'PNG24:" + logo + "'"));
    OutputSettings output;
    output.width = 40;
    output.height = 30;
    output.logoEnabled = true;
    output.logoPath = logo;
    // Puts the 10 x 10 logo over the pixel at 5,5 and leaves the one at 30,20 to the grey picture,
    // which the two samples below rely on.
    output.logoPosition = 0;
    FrameList frames;
    frames.append(makeFrameEntry(grey, 0.1));
    ASSERT_EQ(prepareOutput(output, frames), PrepareResult::Ready);
    for (RenderMode mode : {RenderMode::GifMode, RenderMode::JpegMode}) {
      WandPtr frame = renderFrame(*frames.at(0), mode, RenderContext{output, fonts});
      ASSERT_TRUE(frame) << c.name;
      // Through the encoder the frame is written with, and read back.
      MagickSetImageFormat(frame.get(), mode == RenderMode::GifMode ? "GIF" : "JPEG");
      size_t length = 0;
      unsigned char* blob = MagickGetImageBlob(frame.get(), &length);
      ASSERT_TRUE(blob);
      WandPtr back = newWand();
      ASSERT_EQ(MagickReadImageBlob(back.get(), blob, length), MagickTrue);
      MagickRelinquishMemory(blob);
      // Channels run to 65535, and 65535 / 257 = 255, so the division gives the usual 0..255
      // scale. The limits leave room for what JPEG loses; a logo turned grey would have equal
      // channels and could not pass all three.
      Rgba logoPixel = pixelAt(back.get(), 5, 5);
      EXPECT_GT(logoPixel.red / 257, 230) << c.name;
      EXPECT_LT(logoPixel.green / 257, 30) << c.name;
      EXPECT_LT(logoPixel.blue / 257, 30) << c.name;
      // Away from the logo the frame must still be the grey it started as, so the colour
      // conversion may not shift its brightness.
      Rgba greyPixel = pixelAt(back.get(), 30, 20);
      EXPECT_NEAR(greyPixel.red / 257, 128, 4) << c.name;
      EXPECT_NEAR(greyPixel.green / 257, 128, 4) << c.name;
    }
  }
  EXPECT_TRUE(recorder.messages().empty());
}
