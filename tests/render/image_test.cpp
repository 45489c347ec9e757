/*
 * Checks the image layer by making small pictures with runConvert, passing them through
 * loadFrameImage, fitToCanvas, solidImage and writeImage, and then looking at sizes, single pixels
 * and wand properties. A picture travels as a WandPtr that is moved into fitToCanvas, which gives
 * back a canvas-sized wand or null. Failed steps are judged twice: by the null or non-1 result,
 * and by the messages the fixture's recorder collected. The placement arithmetic is tested apart
 * from that, on plain numbers without any picture.
 */
#include <gtest/gtest.h>

#include "image/image.h"
#include "platform/file_helpers.h"
#include <cerrno>

#include "support/image_fixtures.h"
#include "support/planted_names.h"
#include "support/recording_services.h"

namespace {

// gtest builds a new fixture object for each test, so every test has its own recorder and calls
// makeTestFolder for itself. SetUp starts the library before the test body makes its first wand.
class ImageTest : public ::testing::Test {
protected:
  void SetUp() override {
    startMagickForTests();
    folder = makeTestFolder();
  }
  std::string path(const std::string& name) const { return folder + "/" + name; }

  // Tests compare exact message counts against this, so an additional failing call inside a test
  // changes what its later assertions see.
  RecordingServices recorder;
  std::string folder;
};

// A failed read is recorded but does not stop the test, because ASSERT macros cannot be used in a
// function that returns a value. The wand comes back either way, and callers go on to query it.
WandPtr readOrFail(const std::string& path) {
  WandPtr wand = newWand();
  EXPECT_EQ(readImage(wand.get(), path), 1) << path;
  return wand;
}

}  // namespace

TEST(FitGeometry, ScalesDownKeepingAspectAndCentres) {
  struct Case {
    int w, h;
    // The braces in the cases fill width, height, x, y and scaled, in that order.
    FitGeometry expected;
  };
  // 1000 x 10 shrinks by 0.4 to 400 x 4, leaving (400 - 4) / 2 = 198 rows above it. Odd remainders
  // drop the half: 401 x 400 becomes 400 x 399 with y = 0, and a height of 1 gives y = 199.
  for (const Case& c : {
           Case{1000, 10, {400, 4, 0, 198, true}},
           Case{10, 1000, {4, 400, 198, 0, true}},
           Case{100, 100, {100, 100, 150, 150, false}},
           Case{800, 600, {400, 300, 0, 50, true}},
           Case{401, 400, {400, 399, 0, 0, true}},
           Case{100000, 1, {400, 1, 0, 199, true}},  // never below one pixel
           Case{399, 1, {399, 1, 0, 199, false}},    // never enlarged
           // 150.5 rounds half up to 151, in both directions.
           Case{301, 800, {151, 400, 124, 0, true}},
           Case{800, 301, {400, 151, 0, 124, true}},
           // The ratio is single precision: 400 / 576 as a float times 90 is
           // just below 62.5 (in double precision it is 62.5 and would give 63).
           Case{90, 576, {62, 400, 169, 0, true}},
       }) {
    FitGeometry fit = fitGeometry(400, 400, c.w, c.h);
    EXPECT_EQ(fit.width, c.expected.width) << c.w << "x" << c.h;
    EXPECT_EQ(fit.height, c.expected.height) << c.w << "x" << c.h;
    EXPECT_EQ(fit.x, c.expected.x) << c.w << "x" << c.h;
    EXPECT_EQ(fit.y, c.expected.y) << c.w << "x" << c.h;
    EXPECT_EQ(fit.scaled, c.expected.scaled) << c.w << "x" << c.h;
  }
}

TEST_F(ImageTest, WideImageIsScaledAndCentredOnTheCanvas) {
  ASSERT_TRUE(runConvert("-size 1000x10 xc:red " + path("wide.png")));
  WandPtr frame = fitToCanvas(400, 400, loadFrameImage(path("wide.png")), "#ffffff");
  ASSERT_TRUE(frame);
  EXPECT_EQ(MagickGetImageWidth(frame.get()), 400u);
  EXPECT_EQ(MagickGetImageHeight(frame.get()), 400u);
  // Rows 198..201 are red, the rows around them white.
  EXPECT_EQ(pixelAt(frame.get(), 200, 197).green, 65535);
  // Green tells the two colours apart: it is 0 in red and full in white, while the red channel is
  // full in both.
  EXPECT_EQ(pixelAt(frame.get(), 200, 198).green, 0);
  EXPECT_EQ(pixelAt(frame.get(), 200, 201).green, 0);
  EXPECT_EQ(pixelAt(frame.get(), 200, 202).green, 65535);
}

TEST_F(ImageTest, SameSizeWithoutAlphaPassesThrough) {
  ASSERT_TRUE(runConvert("-size 400x400 xc:blue " + path("same.png")));
  WandPtr image = loadFrameImage(path("same.png"));
  ASSERT_TRUE(image);
  // Kept only for comparing addresses: equality after the move shows that the same wand came back,
  // not a copy.
  MagickWand* original = image.get();
  WandPtr frame = fitToCanvas(400, 400, std::move(image), "#ffffff");
  EXPECT_EQ(frame.get(), original);
}

TEST_F(ImageTest, SameSizeWithAlphaIsFlattenedOnWhite) {
  ASSERT_TRUE(runConvert("-size 400x400 xc:none -fill red -draw \"rectangle 0,0 9,9\" " +
                         path("alpha.png")));
  WandPtr image = loadFrameImage(path("alpha.png"));
  ASSERT_TRUE(image);
  ASSERT_EQ(MagickGetImageAlphaChannel(image.get()), MagickTrue);
  MagickWand* original = image.get();
  WandPtr frame = fitToCanvas(400, 400, std::move(image), "#ffffff");
  ASSERT_TRUE(frame);
  EXPECT_NE(frame.get(), original);
  EXPECT_EQ(MagickGetImageAlphaChannel(frame.get()), MagickFalse);
  // Pixel (5, 5) lies inside the drawn rectangle, which covers 0 to 9 both ways. Pixel (200, 200)
  // was transparent, so full green and full alpha there mean the white background shows through.
  Rgba corner = pixelAt(frame.get(), 5, 5);
  Rgba empty = pixelAt(frame.get(), 200, 200);
  EXPECT_EQ(corner.red, 65535);
  EXPECT_EQ(corner.green, 0);
  EXPECT_EQ(empty.green, 65535);
  EXPECT_EQ(empty.alpha, 65535);
}

TEST_F(ImageTest, SameSizeWithAlphaOnTransparentBackgroundPassesThrough) {
  ASSERT_TRUE(runConvert("-size 40x40 xc:none " + path("clear.png")));
  WandPtr image = loadFrameImage(path("clear.png"));
  ASSERT_TRUE(image);
  MagickWand* original = image.get();
  // The upper-case spelling counts as a transparent background too, so the alpha needs no
  // flattening and the wand is handed back.
  EXPECT_EQ(fitToCanvas(40, 40, std::move(image), "NONE").get(), original);
}

TEST_F(ImageTest, CmykJpegIsReencodedAsSrgbAtQuality95) {
  ASSERT_TRUE(runConvert("-size 64x64 gradient:red-blue -colorspace CMYK -quality 80 " +
                         path("cmyk.jpg")));
  EXPECT_TRUE(isCmykImage(path("cmyk.jpg")));
  WandPtr image = loadFrameImage(path("cmyk.jpg"));
  ASSERT_TRUE(image);
  EXPECT_NE(MagickGetImageColorspace(image.get()), CMYKColorspace);
  // The file was written at quality 80, so 95 can only come from the re-encoding; the RGB test
  // below expects its 80 to survive.
  EXPECT_EQ(MagickGetImageCompressionQuality(image.get()), 95u);
  char* format = MagickGetImageFormat(image.get());
  EXPECT_STREQ(format, "JPEG");
  // The library allocates the format string for the caller, who has to release it with its own
  // function.
  MagickRelinquishMemory(format);
  EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(ImageTest, RgbJpegIsNotCmyk) {
  ASSERT_TRUE(runConvert("-size 8x8 xc:red -quality 80 " + path("rgb.jpg")));
  EXPECT_FALSE(isCmykImage(path("rgb.jpg")));
  // A file that cannot be opened counts as not CMYK.
  EXPECT_FALSE(isCmykImage(path("missing.jpg")));
  WandPtr image = loadFrameImage(path("rgb.jpg"));
  ASSERT_TRUE(image);
  EXPECT_EQ(MagickGetImageCompressionQuality(image.get()), 80u);
}

TEST_F(ImageTest, BmpWithAlphaIsOpaque) {
  ASSERT_TRUE(runConvert("-size 8x8 xc:\"rgba(255,0,0,0.25)\" -define bmp:format=bmp4 " +
                         path("alpha.bmp")));
  ASSERT_TRUE(runConvert("-size 8x8 xc:\"rgba(255,0,0,0.25)\" " + path("alpha.png")));
  WandPtr bmp = loadFrameImage(path("alpha.bmp"));
  ASSERT_TRUE(bmp);
  EXPECT_EQ(MagickGetImageAlphaChannel(bmp.get()), MagickFalse);
  // Placed on a transparent canvas, its pixels stay fully opaque.
  WandPtr frame = fitToCanvas(16, 16, std::move(bmp), "none");
  ASSERT_TRUE(frame);
  // The 8 x 8 picture is not enlarged, so it covers 4 to 11 on the 16 x 16 canvas: (8, 8) is
  // picture and (1, 1) is bare canvas.
  EXPECT_EQ(pixelAt(frame.get(), 8, 8).alpha, 65535);
  EXPECT_EQ(pixelAt(frame.get(), 1, 1).alpha, 0);
  // readImage alone already drops the alpha, so code that skips loadFrameImage gets opaque BMPs as
  // well.
  WandPtr viaRead = readOrFail(path("alpha.bmp"));
  EXPECT_EQ(MagickGetImageAlphaChannel(viaRead.get()), MagickFalse);
  // The same pixels in a PNG keep their alpha.
  WandPtr png = loadFrameImage(path("alpha.png"));
  ASSERT_TRUE(png);
  EXPECT_EQ(MagickGetImageAlphaChannel(png.get()), MagickTrue);
}

TEST_F(ImageTest, UnreadableFrameShowsTheReadErrorAndGivesNull) {
  writeBytes(path("broken.png"), "not an image at all");
  EXPECT_FALSE(loadFrameImage(path("broken.png")));
  EXPECT_FALSE(loadFrameImage(path("missing.png")));
  auto messages = recorder.messages();
  ASSERT_EQ(messages.size(), 2u);
  for (const auto& message : messages) {
    EXPECT_EQ(message.title, "错误");
    EXPECT_EQ(message.icon, MessageIcon::Error);
    // rfind with position 0 matches only at the start of the text. The length check after it
    // demands that a reason follows this fixed prefix.
    EXPECT_EQ(message.text.rfind("MagickReadImage() 发生错误：\n\nimage unknown 204 ", 0), 0u)
        << message.text;
    EXPECT_GT(message.text.size(), std::string("MagickReadImage() 发生错误：\n\nimage unknown 204 ").size());
  }
}

TEST_F(ImageTest, SolidImageNoneIsFullyTransparent) {
  WandPtr clear = solidImage(5, 4, "none");
  ASSERT_TRUE(clear);
  EXPECT_EQ(MagickGetImageWidth(clear.get()), 5u);
  EXPECT_EQ(MagickGetImageHeight(clear.get()), 4u);
  EXPECT_EQ(MagickGetImageAlphaChannel(clear.get()), MagickTrue);
  EXPECT_EQ(pixelAt(clear.get(), 2, 2).alpha, 0);
  EXPECT_FALSE(solidImage(5, 4, "no-such-colour"));
  // Exactly one message also shows that the valid "none" call before it reported nothing. ASSERT
  // protects the index below from an empty list.
  ASSERT_EQ(recorder.messageTexts().size(), 1u);
  EXPECT_NE(recorder.messageTexts()[0].find("no-such-colour"), std::string::npos)
      << recorder.messageTexts()[0];
  WandPtr black = solidImage(5, 4, "#000000");
  ASSERT_TRUE(black);
  Rgba pixel = pixelAt(black.get(), 1, 1);
  EXPECT_EQ(pixel.red + pixel.green + pixel.blue, 0);
  EXPECT_EQ(pixel.alpha, 65535);
}

TEST_F(ImageTest, WriteThenReadRoundTrip) {
  WandPtr solid = solidImage(12, 7, "#ff0000");
  ASSERT_TRUE(solid);
  ASSERT_EQ(writeImage(solid.get(), path("out.png")), 1);
  WandPtr back = readOrFail(path("out.png"));
  EXPECT_EQ(MagickGetImageWidth(back.get()), 12u);
  EXPECT_EQ(MagickGetImageHeight(back.get()), 7u);
  EXPECT_NE(writeImage(solid.get(), path("no/such/folder/out.png")), 1);
}

TEST_F(ImageTest, WriteTakesTheNameLiterallyAndTheEncoderFromItsEnding) {
  WandPtr solid = solidImage(5, 3, "#00ff00");
  ASSERT_TRUE(solid);
  struct Case { const char* name; const char* format; const char* expected; };
  // An explicit format beats the ending, as named.gif becomes a PNG, and it is needed where there
  // is no ending. Brackets and a "gif:" prefix are plain characters of the name, so gif:x.bmp is
  // written as BMP.
  for (const Case& c : {Case{"scene%d.png", "", "PNG"}, Case{"frame[1].jpg", "", "JPEG"},
                        Case{"gif:x.bmp", "", "BMP"}, Case{"noending", "PNG", "PNG"},
                        Case{"named.gif", "PNG", "PNG"}}) {
    const std::string target = path(c.name);
    ASSERT_EQ(writeImage(solid.get(), target, c.format), 1) << c.name;
    ImageHeader header = readImageHeader(target);
    EXPECT_EQ(header.format, c.expected) << c.name;
    EXPECT_EQ(header.width, 5) << c.name;
  }
  // Nothing stray: "%d" was not expanded into "scene0.png".
  EXPECT_FALSE(fileExists(path("scene0.png")));
}

TEST_F(ImageTest, EmptyImageOrCanvasGivesTheOperationError) {
  EXPECT_FALSE(fitToCanvas(40, 40, newWand(), "#ffffff"));
  EXPECT_FALSE(fitToCanvas(0, 40, solidImage(4, 4, "#ffffff"), "#ffffff"));
  EXPECT_FALSE(fitToCanvas(40, 40, nullptr, "#ffffff"));
  auto texts = recorder.messageTexts();
  // Three calls are refused but two messages are expected, so one refusal stays silent. A null
  // wand is also what loadFrameImage returns once it has shown its own error.
  ASSERT_EQ(texts.size(), 2u);
  for (const auto& text : texts) {
    EXPECT_EQ(text.rfind("错误：", 0), 0u) << text;
    EXPECT_NE(text.find("\n\n请进入官网联系我们的客服。"), std::string::npos) << text;
  }
}

// Written by name, a picture replaces a regular file only: a link is not
// followed and a FIFO does not hold the write, each refused with its reason.
TEST_F(ImageTest, WriteRefusesALinkOrFifoUnderTheName) {
  WandPtr solid = solidImage(5, 3, "#00ff00");
  ASSERT_TRUE(solid);
  HangGuard guard;
  PlantedNames planted = plantNames({path("link.png"), path("fifo.png")}, path("outside"));
  // Cleared before each write so that a value left by an earlier call cannot satisfy the check.
  errno = 0;
  EXPECT_NE(writeImage(solid.get(), path("link.png")), 1);
  EXPECT_EQ(errno, ELOOP);
  errno = 0;
  EXPECT_NE(writeImage(solid.get(), path("fifo.png")), 1);
  EXPECT_EQ(errno, EINVAL);
  // Has to come before the last write, which deliberately replaces the outside file.
  EXPECT_TRUE(planted.untouched());
  // An existing regular file is still replaced.
  ASSERT_EQ(writeImage(solid.get(), path("outside"), "PNG"), 1);
  EXPECT_EQ(readImageHeader(path("outside")).format, "PNG");
}
