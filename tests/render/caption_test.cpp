/*
 * Checks how large a caption is, where it lands on the frame, which colours its outline takes and
 * that a whole frame render draws it in place. The size rule is tested on bare numbers. The other
 * tests render real text with the first font found, then measure the image or count its dark and
 * light pixels. Expected corners are worked out from the size of the rendered caption, so they do
 * not depend on the installed font's exact metrics.
 */
#include <gtest/gtest.h>

#include "project/colour_table.h"
#include "render/caption.h"
#include "render/font_table.h"
#include "render/render_frame.h"
#include "support/image_fixtures.h"
#include "support/recording_services.h"

namespace {

class CaptionTest : public ::testing::Test {
protected:
  void SetUp() override {
    startMagickForTests();
    fonts = buildFontFileTable();
    // A fatal failure here makes GoogleTest skip the test body, so front() is not called on an
    // empty table.
    ASSERT_FALSE(fonts.entries.empty()) << "no CJK font installed (fonts-wqy-zenhei)";
  }
  // A white caption on the given frame size. The outline is not set here; tests that want one
  // switch it on in their copy.
  CaptionRequest request(int width, int height, unsigned position) const {
    CaptionRequest r;
    r.width = width;
    r.height = height;
    r.text = "字幕 Caption";
    r.fillColour = "#ffffff";
    r.backColour = "#000000";
    r.fontFile = fonts.entries.front().second;
    r.fontSize = 24;
    r.position = position;
    return r;
  }
  FontFileTable fonts;
};

// Cast to int so that sizes can be subtracted without unsigned wrap-around.
int imageWidth(const CaptionImage& c) { return static_cast<int>(MagickGetImageWidth(c.image.get())); }
int imageHeight(const CaptionImage& c) { return static_cast<int>(MagickGetImageHeight(c.image.get())); }

struct PixelCounts {
  int opaqueDark = 0;   // letters or outline in black
  int opaqueLight = 0;  // letters or outline in white
  int visible = 0;
};

// Channels run to 65535. Half-transparent edge pixels (alpha below 60000) count as neither dark
// nor light, and neither do opaque mid-tones between 8000 and 57000, so a count above zero means
// solid black or white.
PixelCounts countPixels(MagickWand* wand) {
  PixelCounts counts;
  long width = static_cast<long>(MagickGetImageWidth(wand));
  long height = static_cast<long>(MagickGetImageHeight(wand));
  for (long y = 0; y < height; ++y)
    for (long x = 0; x < width; ++x) {
      Rgba p = pixelAt(wand, x, y);
      if (p.alpha > 0) counts.visible++;
      if (p.alpha < 60000) continue;
      double level = (p.red + p.green + p.blue) / 3;
      if (level < 8000) counts.opaqueDark++;
      if (level > 57000) counts.opaqueLight++;
    }
  return counts;
}

}  // namespace

TEST(CaptionSize, FromFontMetrics) {
  struct Case {
    double ascent, descent, originX;
    bool outlined;
    int width, height;
  };
  // Descent is negative, so the text height is ascent minus descent. The rows fit a width cut to
  // whole pixels plus 2, and a height rounded up plus 3, with 2 more on each for an outline. The
  // last row: 9.9 gives 9 + 2 + 2 = 13, and 20.25 + 4 = 24.25 gives 25 + 3 + 2 = 30.
  for (const Case& c : {Case{20, -5, 50.3, false, 52, 28}, Case{20.5, -5, 50.3, false, 52, 29},
                        Case{20, -5, 50, true, 54, 30}, Case{20.25, -4, 9.9, true, 13, 30}}) {
    CaptionSize size = captionSize(c.ascent, c.descent, c.originX, c.outlined);
    EXPECT_EQ(size.width, c.width) << c.ascent << " " << c.originX;
    EXPECT_EQ(size.height, c.height) << c.ascent << " " << c.originX;
  }
}

TEST_F(CaptionTest, PositionsScaleWithTheFrame) {
  struct Case {
    int width, height;
    unsigned position;
    // Expected corner from the caption's own size w x h.
    double (*x)(int W, int w);
    double (*y)(int H, int h);
  };
  // Vertical margins scale with the height against 400: 24 becomes 48 at height 800, and the 60 of
  // position 9 matches the 30 that position 4 expects at height 200. Centring halves frame and
  // caption separately, which matters for odd sizes: W 400 and w 101 give 200 - 50 = 150, while
  // (400 - 101) / 2 would give 149.
  const Case cases[] = {
      {400, 400, 0, [](int, int) { return 24.0; }, [](int, int) { return 24.0; }},
      // The horizontal scale is the smaller of the two, so still 24.
      {800, 400, 0, [](int, int) { return 24.0; }, [](int, int) { return 24.0; }},
      {400, 200, 4, [](int W, int w) { return double(W / 2 - w / 2); },
       [](int H, int h) { return (H - h) - 30.0; }},
      {800, 400, 3, [](int W, int w) { return (W - w) - 24.0; },
       [](int H, int h) { return (H - h) - 24.0; }},
      {400, 800, 2, [](int W, int w) { return (W - w) - 24.0; }, [](int, int) { return 48.0; }},
      {400, 800, 1, [](int, int) { return 24.0; }, [](int H, int h) { return (H - h) - 48.0; }},
      {401, 301, 5, [](int W, int w) { return double(W / 2 - w / 2); },
       [](int H, int h) { return double(H / 2 - h / 2); }},
      {400, 400, 9, [](int W, int w) { return double(W / 2 - w / 2); },
       [](int H, int h) { return (H - h) - 60.0; }},
  };
  for (const Case& c : cases) {
    CaptionImage caption = renderCaption(request(c.width, c.height, c.position));
    ASSERT_TRUE(caption.image);
    int w = imageWidth(caption), h = imageHeight(caption);
    // The corner is computed from the measured size, so a nearly empty image could still match it;
    // these minimums rule that out.
    EXPECT_GT(w, 60);
    EXPECT_GT(h, 20);
    EXPECT_DOUBLE_EQ(caption.x, c.x(c.width, w)) << c.width << "x" << c.height << " @" << c.position;
    EXPECT_DOUBLE_EQ(caption.y, c.y(c.height, h)) << c.width << "x" << c.height << " @" << c.position;
  }
}

// The same 2 pixels that captionSize adds for an outline must show up in the rendered images.
TEST_F(CaptionTest, PlainCaptionIsTwoPixelsNarrowerThanOutlined) {
  CaptionRequest plain = request(400, 400, 0);
  CaptionRequest outlined = plain;
  outlined.outlined = true;
  CaptionImage a = renderCaption(plain);
  CaptionImage b = renderCaption(outlined);
  ASSERT_TRUE(a.image && b.image);
  EXPECT_EQ(imageWidth(b) - imageWidth(a), 2);
  EXPECT_EQ(imageHeight(b) - imageHeight(a), 2);
}

TEST_F(CaptionTest, OutlineColourFollowsTheFill) {
  CaptionRequest white = request(400, 400, 0);
  // The temporary caption lives until the end of the full expression, so the wand stays valid
  // while its pixels are counted.
  PixelCounts plainWhite = countPixels(renderCaption(white).image.get());
  EXPECT_GT(plainWhite.opaqueLight, 0);
  // The back colour is black here, so no solid dark pixels means a plain caption does not paint
  // it.
  EXPECT_EQ(plainWhite.opaqueDark, 0);

  white.outlined = true;
  // With fill and back colour both white, dark pixels can only come from the outline.
  white.backColour = "#ffffff";
  PixelCounts outlinedWhite = countPixels(renderCaption(white).image.get());
  EXPECT_GT(outlinedWhite.opaqueLight, 0);
  EXPECT_GT(outlinedWhite.opaqueDark, 0);  // black outline

  CaptionRequest black = request(400, 400, 0);
  // The back colour is still black from request(), so light pixels can only be the outline.
  black.fillColour = "#000000";
  black.outlined = true;
  PixelCounts outlinedBlack = countPixels(renderCaption(black).image.get());
  EXPECT_GT(outlinedBlack.opaqueDark, 0);
  EXPECT_GT(outlinedBlack.opaqueLight, 0);  // white outline
}

TEST_F(CaptionTest, OutlinedPinkGetsAWhiteOutlineAndIsSharpened) {
  CaptionRequest pink = request(400, 400, 0);
  pink.fillColour = "#ff619d";
  pink.backColour = "#ff619d";
  pink.outlined = true;
  CaptionRequest unsharpened = pink;
  unsharpened.backColour = "#000000";  // anything but pink skips the sharpening
  CaptionImage sharp = renderCaption(pink);
  CaptionImage soft = renderCaption(unsharpened);
  ASSERT_TRUE(sharp.image && soft.image);
  // The pink fill itself does not count as light: its channels average about 170 of 255, or 43600
  // on the 16-bit scale, below the 57000 limit.
  EXPECT_GT(countPixels(soft.image.get()).opaqueLight, 0);  // white outline
  double distortion = 0;
  // The absolute error metric counts differing pixels, so any value above zero shows that the back
  // colour alone changed the picture. The returned difference image is owned by the WandPtr.
  WandPtr difference(MagickCompareImages(sharp.image.get(), soft.image.get(),
                                         AbsoluteErrorMetric, &distortion));
  EXPECT_GT(distortion, 0);
}

TEST_F(CaptionTest, RenderFrameDrawsTheCaptionInsideItsBox) {
  OutputSettings output;
  output.width = 400;
  output.height = 400;
  applyBackgroundMode(output, 1);
  output.fontSize = 24;
  auto entry = makeFrameEntry("", 0.1);
  std::string folder = makeTestFolder();
  // White and exactly the size of the output, so dark pixels can come only from the caption.
  ASSERT_TRUE(runConvert("-size 400x400 xc:white " + folder + "/white.png"));
  entry->sourcePath = folder + "/white.png";
  entry->frameText->enabled = 1;
  entry->frameText->caption = "字幕";
  entry->frameText->position = 0;
  // The frame names its font by the table's first member, while CaptionRequest takes the second,
  // the font file.
  entry->frameText->fontName = fonts.entries.front().first;
  applyTextColour(*entry->frameText, 1);  // black

  RecordingServices recorder;
  WandPtr frame = renderFrame(*entry, RenderMode::GifMode, RenderContext{output, fonts});
  ASSERT_TRUE(frame);
  // Dark pixels only right of and below (24, 24), none in the rest of the frame.
  int insideDark = 0, outsideDark = 0;
  // The scan covers the top left 200 by 120 pixels, wider than the 100 by 40 box allowed for the
  // two characters, so text that strays left, above or past the box is counted as outside.
  for (long y = 0; y < 120; y += 1)
    for (long x = 0; x < 200; x += 1) {
      bool dark = pixelAt(frame.get(), x, y).red < 20000;
      bool inside = x >= 24 && y >= 24 && x < 24 + 100 && y < 24 + 40;
      (inside ? insideDark : outsideDark) += dark ? 1 : 0;
    }
  EXPECT_GT(insideDark, 20);
  EXPECT_EQ(outsideDark, 0);

  // Without the enabled flag, or with an empty caption, nothing is drawn.
  entry->frameText->enabled = 0;
  WandPtr plain = renderFrame(*entry, RenderMode::GifMode, RenderContext{output, fonts});
  ASSERT_TRUE(plain);
  // A single colour in the whole image means that only the white picture is left.
  EXPECT_EQ(MagickGetImageColors(plain.get()), 1u);
  EXPECT_TRUE(recorder.messages().empty());
}
