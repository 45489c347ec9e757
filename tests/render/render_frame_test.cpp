/*
 * Renders single frames through ImageMagick and reads pixels and image properties back to check
 * them. A test writes a source picture, sets the background mode, dither level, colour count or
 * logo in the output settings, and calls renderFrame in GIF or JPEG mode; an empty wand means
 * failure or a stop. The later tests cover what concurrent use relies on: settings shared between
 * threads, and a stop flag that ends work under way without a message. Pixel values run from 0 to
 * 65535.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "image/image.h"
#include "project/frame_list.h"
#include "render/output_settings.h"
#include "render/render_frame.h"
#include "support/image_fixtures.h"
#include "support/recording_services.h"

namespace {

// The output is 40 x 40, so the 20 x 20 test picture lands at (40 - 20) / 2 = 10 and covers 10 to
// 29 both ways, with its left half at x 10 to 19. The pixel positions in the tests rest on these
// numbers.
class RenderFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    startMagickForTests();
    folder = makeTestFolder();
    output.width = 40;
    output.height = 40;
  }
  std::string path(const std::string& name) const { return folder + "/" + name; }
  WandPtr render(const std::string& file, RenderMode mode) {
    // The entry lives only for this call, so the returned wand must not depend on it. The context
    // is built without a stop flag here.
    auto entry = makeFrameEntry(file, 0.1);
    return renderFrame(*entry, mode, RenderContext{output, fonts});
  }

  RecordingServices recorder;
  std::string folder;
  OutputSettings output;
  FontFileTable fonts;
};

// A 20 x 20 image whose left half has opacity 40 % (alpha 0.6) and right half
// opacity 60 % (alpha 0.4).
void makeHalfTransparent(const std::string& file) {
  // A failed ASSERT in a helper leaves only the helper, so the calling test would go on and fail
  // at its render. +append joins the two halves side by side, red on the left.
  ASSERT_TRUE(runConvert("-size 10x20 xc:\"rgba(255,0,0,0.6)\" -size 10x20 "
                         "xc:\"rgba(0,0,255,0.4)\" +append " + file));
}

}  // namespace

TEST_F(RenderFrameTest, GifModeThresholdsSemiTransparentPixels) {
  makeHalfTransparent(path("half.png"));
  applyBackgroundMode(output, 0);
  // Level 0 gives a plain cut at half although mode 0 switches the dither on: alpha 0.6 becomes
  // opaque and 0.4 clear.
  output.ditherLevel = 0;
  WandPtr frame = render(path("half.png"), RenderMode::GifMode);
  ASSERT_TRUE(frame);
  EXPECT_EQ(MagickGetImageWidth(frame.get()), 40u);
  EXPECT_EQ(MagickGetImageHeight(frame.get()), 40u);
  EXPECT_EQ(MagickGetImageAlphaChannel(frame.get()), MagickTrue);
  // The image sits at (10, 10); below half opacity becomes opaque, above it
  // fully transparent, and the empty canvas stays transparent.
  EXPECT_EQ(pixelAt(frame.get(), 12, 20).alpha, 65535);
  EXPECT_EQ(pixelAt(frame.get(), 12, 20).red, 65535);
  EXPECT_EQ(pixelAt(frame.get(), 25, 20).alpha, 0);
  EXPECT_EQ(pixelAt(frame.get(), 2, 2).alpha, 0);
  EXPECT_TRUE(recorder.messages().empty());
}

TEST(BackgroundMode, ColourAndDitherSwitch) {
  struct Case {
    int mode;
    const char* colour;
    bool dither;
  };
  // Mode 7 stands for an unknown value: it is stored unchanged but gets the white background
  // without dither, like mode 1.
  for (const Case& c : {Case{0, "none", true}, Case{1, "#ffffff", false}, Case{2, "#000000", false},
                        Case{3, "none", true}, Case{7, "#ffffff", false}}) {
    OutputSettings settings;
    applyBackgroundMode(settings, c.mode);
    EXPECT_EQ(settings.backgroundMode, c.mode);
    EXPECT_EQ(settings.backgroundColour, c.colour) << c.mode;
    EXPECT_EQ(settings.transparencyDitherActive, c.dither) << c.mode;
  }
}

struct DitherCase {
  // The level is a percentage. The expected count is the kept share of the left half's 10 x 20 =
  // 200 pixels, so 20 % is 40 and 25 % is 50.
  float level;
  int leftOpaque;  // of the 200 pixels at alpha 0.6
};
// Deriving from the fixture gives the parameterised test the same 40 x 40 output, folder and
// render helper.
class DitheredTransparency : public RenderFrameTest,
                             public ::testing::WithParamInterface<DitherCase> {};

// The opacity is levelled from half to the chosen level, then dithered: at
// 100 % an alpha of 0.6 keeps (0.6 - 0.5) / 0.5 = 20 % of its pixels, at 90 %
// 25 %, and at 50 % every pixel above half.
INSTANTIATE_TEST_SUITE_P(Levels, DitheredTransparency,
                         ::testing::Values(DitherCase{100, 40}, DitherCase{90, 50},
                                           DitherCase{50, 200}));

TEST_P(DitheredTransparency, IsTwoLevelAndKeepsTheColours) {
  makeHalfTransparent(path("half.png"));
  applyBackgroundMode(output, 3);
  output.ditherLevel = GetParam().level;
  WandPtr frame = render(path("half.png"), RenderMode::GifMode);
  ASSERT_TRUE(frame);
  int opaque = 0, leftOpaque = 0;
  for (long y = 10; y < 30; ++y)
    for (long x = 10; x < 30; ++x) {
      double alpha = pixelAt(frame.get(), x, y).alpha;
      // A GIF pixel is either opaque or fully transparent, so a value in between would mean the
      // dither left partial alpha behind.
      EXPECT_TRUE(alpha == 0 || alpha == 65535) << x << "," << y << " alpha " << alpha;
      if (alpha != 0) opaque++;
      if (alpha != 0 && x < 20) leftOpaque++;
    }
  // The right half (alpha 0.4) is below half and stays clear.
  EXPECT_EQ(opaque, leftOpaque);
  // Dithering meets the share only approximately, so 4 pixels either way are allowed: at level
  // 100, 36 to 44 pass.
  EXPECT_NEAR(leftOpaque, GetParam().leftOpaque, 4);
  // The colours stay the frame's own: an opaque pixel on the left is red.
  for (long y = 10; y < 30; ++y)
    for (long x = 10; x < 20; ++x) {
      Rgba pixel = pixelAt(frame.get(), x, y);
      if (pixel.alpha == 65535) {
        // Dithering may change only the alpha. Blue above 0 here would mean colour had spread from
        // the right half.
        EXPECT_EQ(pixel.red, 65535);
        EXPECT_EQ(pixel.blue, 0);
      }
    }
}

TEST_F(RenderFrameTest, GifModeOnWhiteHasNoAlpha) {
  makeHalfTransparent(path("half.png"));
  applyBackgroundMode(output, 1);
  WandPtr frame = render(path("half.png"), RenderMode::GifMode);
  ASSERT_TRUE(frame);
  EXPECT_EQ(MagickGetImageAlphaChannel(frame.get()), MagickFalse);
  // (2, 2) lies outside the picture, so it shows the canvas. Green tells them apart, since neither
  // the red nor the blue half contains any.
  EXPECT_EQ(pixelAt(frame.get(), 2, 2).green, 65535);
}

TEST_F(RenderFrameTest, JpegModeFlattensOntoWhiteAtQuality91) {
  makeHalfTransparent(path("half.png"));
  // Mode 0 has no background colour, so the white expected below comes from JPEG mode itself and
  // not from the settings.
  applyBackgroundMode(output, 0);
  output.colourCount = 0;
  WandPtr frame = render(path("half.png"), RenderMode::JpegMode);
  ASSERT_TRUE(frame);
  EXPECT_EQ(MagickGetImageWidth(frame.get()), 40u);
  EXPECT_EQ(MagickGetImageCompressionQuality(frame.get()), 91u);
  EXPECT_EQ(MagickGetImageCompression(frame.get()), JPEGCompression);
  // Fully transparent pixels carry white, so the JPEG shows white there.
  Rgba empty = pixelAt(frame.get(), 2, 2);
  EXPECT_EQ(empty.red, 65535);
  EXPECT_EQ(empty.green, 65535);
  EXPECT_EQ(empty.blue, 65535);
}

TEST_F(RenderFrameTest, JpegModeQuantisesOpaqueFrames) {
  ASSERT_TRUE(runConvert("-size 40x40 gradient:red-blue " + path("gradient.png")));
  applyBackgroundMode(output, 1);
  // The gradient has far more than 4 colours, so the limit must take effect. The check allows
  // fewer because a quantiser treats the number as a maximum.
  output.colourCount = 4;
  WandPtr frame = render(path("gradient.png"), RenderMode::JpegMode);
  ASSERT_TRUE(frame);
  EXPECT_EQ(MagickGetImageAlphaChannel(frame.get()), MagickFalse);
  EXPECT_LE(MagickGetImageColors(frame.get()), 4u);
  EXPECT_EQ(MagickGetImageCompressionQuality(frame.get()), 91u);
}

TEST_F(RenderFrameTest, JpegModeKeepsAJpegFramesOwnQuality) {
  // The source is a JPEG of exactly the output size, and its quality of 70 is kept. The frames
  // made from PNG files in the tests above get 91.
  ASSERT_TRUE(runConvert("-size 40x40 xc:green -quality 70 " + path("same.jpg")));
  applyBackgroundMode(output, 1);
  output.colourCount = 0;
  WandPtr frame = render(path("same.jpg"), RenderMode::JpegMode);
  ASSERT_TRUE(frame);
  EXPECT_EQ(MagickGetImageCompressionQuality(frame.get()), 70u);
}

TEST_F(RenderFrameTest, LogoIsCompositedAtItsPosition) {
  ASSERT_TRUE(runConvert("-size 40x40 xc:white " + path("white.png")));
  applyBackgroundMode(output, 1);
  output.logo = solidImage(4, 4, "#000000");
  // 40 - 4 = 36 puts the logo against the right edge, covering x 36 to 39 and y 0 to 3. The probes
  // are one point inside, one to its left and one below it.
  output.logoX = 36;
  output.logoY = 0;
  WandPtr frame = render(path("white.png"), RenderMode::GifMode);
  ASSERT_TRUE(frame);
  EXPECT_EQ(pixelAt(frame.get(), 38, 2).red, 0);
  EXPECT_EQ(pixelAt(frame.get(), 34, 2).red, 65535);
  EXPECT_EQ(pixelAt(frame.get(), 38, 6).red, 65535);
}

TEST_F(RenderFrameTest, MissingFrameFileShowsTheMessageAndGivesNull) {
  for (RenderMode mode : {RenderMode::GifMode, RenderMode::JpegMode})
    EXPECT_FALSE(render(path("gone.png"), mode));
  auto messages = recorder.messages();
  // One message for each mode, so neither fails silently nor reports the same failure twice.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text.rfind("MagickReadImage() 发生错误：\n\nimage unknown 204 ", 0), 0u);
  EXPECT_EQ(messages[0].title, "错误");
}

TEST_F(RenderFrameTest, FramesRenderOnSeveralThreadsAtOnce) {
  makeHalfTransparent(path("half.png"));
  applyBackgroundMode(output, 0);
  output.ditherLevel = 80;
  output.logo = solidImage(4, 4, "#000000");
  std::vector<std::unique_ptr<FrameEntry>> entries;
  for (int i = 0; i < 8; ++i) entries.push_back(makeFrameEntry(path("half.png"), 0.1));
  // Sized before the threads start: each thread writes only its own element, and the vector must
  // not reallocate meanwhile.
  std::vector<WandPtr> frames(entries.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < entries.size(); ++i)
    threads.emplace_back([&, i] {
      // Even entries render as JPEG and odd ones as GIF, so both modes overlap. The threads share
      // output, its logo wand and fonts, so a renderFrame that altered them would make the threads
      // race.
      frames[i] = renderFrame(*entries[i], i % 2 ? RenderMode::GifMode : RenderMode::JpegMode,
                              RenderContext{output, fonts});
    });
  // Joining comes before the checks because the frames are complete only then, and because an
  // ASSERT that returned with joinable threads would end the whole program.
  for (auto& thread : threads) thread.join();
  for (const auto& frame : frames) {
    ASSERT_TRUE(frame);
    EXPECT_EQ(MagickGetImageWidth(frame.get()), 40u);
  }
  EXPECT_TRUE(recorder.messages().empty());
}

// A stop reaches a render under way: the decode and the scaling of a large
// picture give up, and the frame is dropped without a message. Asked before
// the render starts and from another thread while it runs.
TEST_F(RenderFrameTest, AStopEndsTheRenderOfALargePicture) {
  const std::string photo = path("photo.png");
  // Noise at this size makes decoding and scaling slow enough to be interrupted, and the fixed
  // seed gives the same picture on each run.
  ASSERT_TRUE(runConvert("-size 3000x2000 -seed 5 xc:gray +noise Random '" + photo + "'"));
  output.width = 1500;
  output.height = 1000;
  const auto entry = makeFrameEntry(photo, 0.1);
  enum class When { Never, Before, WhileRunning };
  struct Case { const char* name; When when; RenderMode mode; };
  for (const Case& c : {Case{"never", When::Never, RenderMode::GifMode},
                        Case{"before, GIF", When::Before, RenderMode::GifMode},
                        Case{"before, JPEG", When::Before, RenderMode::JpegMode},
                        Case{"while running", When::WhileRunning, RenderMode::GifMode}}) {
    StopFlag stop{c.when == When::Before ? 1 : 0};
    // A stop that came only after the render had ended proves nothing.
    std::atomic<bool> returned{false}, late{false};
    std::thread stopper;
    if (c.when == When::WhileRunning)
      stopper = std::thread([&] {
        // The flag is set before returned is read. If returned is still false, the stop was
        // certainly set before the render was seen to end; the reverse order would let the render
        // finish unnoticed in between.
        stop.store(1);
        late = returned.load();
      });
    WandPtr frame = renderFrame(*entry, c.mode, RenderContext{output, fonts, &stop});
    returned = true;
    // The stopper writes late and refers to locals of this pass, so it must have ended before late
    // is read and the pass is left.
    if (stopper.joinable()) stopper.join();
    if (!late) {
      // The "never" case must yield a frame, which shows that the empty results of the others come
      // from the stop and not from the picture. A late stop skips this check, but the message
      // check still applies.
      EXPECT_EQ(frame != nullptr, c.when == When::Never) << c.name;
    }
    EXPECT_TRUE(recorder.messages().empty()) << c.name;
  }
}

// The picture's decode itself gives up at the stop, without a message.
TEST_F(RenderFrameTest, AStopEndsTheDecodeOfAFrameFile) {
  const std::string photo = path("photo.jpg");
  ASSERT_TRUE(runConvert("-size 2000x1500 -seed 6 xc:gray +noise Random '" + photo + "'"));
  // The run with 0 proves that the file decodes, so the empty result with 1 can only come from the
  // flag.
  for (int stopped : {0, 1}) {
    StopFlag stop{stopped};
    WandPtr picture = loadFrameImage(photo, &stop);
    EXPECT_EQ(picture != nullptr, stopped == 0) << stopped;
    if (picture) {
      EXPECT_EQ(MagickGetImageWidth(picture.get()), 2000u);
    }
  }
  EXPECT_TRUE(recorder.messages().empty());
}
