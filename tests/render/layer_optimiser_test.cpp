/*
 * Checks that frames optimised one at a time get the same sizes, offsets and disposals as
 * ImageMagick gives when it sees the whole sequence at once. A Drawing is rendered by drawFrame
 * once for libraryLayers and again for streamedLayers, and the two lists of Layer values must be
 * equal; the pixels of the results are not compared. Other tests call compareLayers on pixel
 * arrays built in memory, one of them against a slow pixel-by-pixel reference. The last test sets
 * a stop flag between two pushes and looks at the error and at what was emitted.
 */
#include "render/layer_optimiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/text.h"
#include "support/image_fixtures.h"

namespace {

// One frame of a sequence: a background and rectangles drawn on it, each
// "WxH+X+Y colour" (a colour of "none" clears to transparent).
struct Drawing {
  const char* background;
  std::vector<const char*> rectangles;
};

// Turns the drawing into one convert command, in which each rectangle selects a region and
// recolours all of it, so later rectangles overwrite earlier ones. The page is set afterwards so
// that every frame covers the same 24x16 canvas from offset 0,0.
WandPtr drawFrame(const Drawing& drawing) {
  std::string arguments = format("-size 24x16 xc:'%s'", drawing.background);
  for (const char* rectangle : drawing.rectangles) {
    unsigned w = 0, h = 0;
    int x = 0, y = 0;
    char colour[32] = {0};
    // %31s leaves the last of the 32 bytes for the terminator and stops at white space, so a
    // rectangle's colour has to be a single word.
    EXPECT_EQ(std::sscanf(rectangle, "%ux%u+%d+%d %31s", &w, &h, &x, &y, colour), 5);
    arguments += format(" -region %ux%u+%d+%d -alpha set -fill '%s' -draw 'color 0,0 reset'"
                        " +region",
                        w, h, x, y, colour);
  }
  WandPtr wand = newWand();
  const std::string path = makeTestFolder() + "/frame.png";
  EXPECT_TRUE(runConvert(arguments + " '" + path + "'"));
  EXPECT_TRUE(MagickReadImage(wand.get(), path.c_str()));
  MagickSetImagePage(wand.get(), 24, 16, 0, 0);
  return wand;
}

struct Layer {
  size_t width, height;
  ssize_t x, y;
  DisposeType dispose;
  bool operator==(const Layer& other) const {
    return width == other.width && height == other.height && x == other.x && y == other.y &&
           dispose == other.dispose;
  }
};

// Lets a failed comparison of layer lists print readable values; the disposal appears as its enum
// number.
std::ostream& operator<<(std::ostream& out, const Layer& layer) {
  return out << layer.width << "x" << layer.height << "+" << layer.x << "+" << layer.y
             << " dispose " << layer.dispose;
}

// Reads the wand's current image, so the caller has to place the iterator first.
Layer layerOf(MagickWand* wand) {
  size_t pageWidth = 0, pageHeight = 0;
  ssize_t x = 0, y = 0;
  MagickGetImagePage(wand, &pageWidth, &pageHeight, &x, &y);
  return {MagickGetImageWidth(wand), MagickGetImageHeight(wand), x, y,
          MagickGetImageDispose(wand)};
}

// The reference result. The wand drawFrame returns dies at the end of the statement, which is
// enough because MagickAddImage clones its images. A failed optimisation gives an empty list,
// which the caller's size check catches.
std::vector<Layer> libraryLayers(const std::vector<Drawing>& drawings) {
  WandPtr sequence = newWand();
  for (const Drawing& drawing : drawings) MagickAddImage(sequence.get(), drawFrame(drawing).get());
  WandPtr optimised(MagickOptimizeImageLayers(sequence.get()));
  std::vector<Layer> layers;
  if (!optimised) return layers;
  // After a reset the first MagickNextImage lands on the first image, so the loop misses none.
  MagickResetIterator(optimised.get());
  while (MagickNextImage(optimised.get())) layers.push_back(layerOf(optimised.get()));
  return layers;
}

// Collects what each push emits and then what finish releases, since the optimiser holds a frame
// back until it has seen the next one.
std::vector<Layer> streamedLayers(const std::vector<Drawing>& drawings) {
  LayerOptimiser optimiser;
  std::vector<WandPtr> ready;
  for (const Drawing& drawing : drawings) {
    WandPtr frame = drawFrame(drawing);
    // The pixels are taken in a statement of their own, before the wand is moved from; inside the
    // call the order of the two arguments would not be fixed.
    LayerPixels pixels = layerPixels(frame.get());
    EXPECT_EQ(optimiser.push(std::move(frame), std::move(pixels), ready), "");
  }
  EXPECT_EQ(optimiser.finish(ready), "");
  std::vector<Layer> layers;
  for (const WandPtr& frame : ready) layers.push_back(layerOf(frame.get()));
  return layers;
}

class LayerOptimiserTest : public ::testing::Test {
protected:
  void SetUp() override { startMagickForTests(); }
};

TEST_F(LayerOptimiserTest, MakesTheLibrarysChoicesFrameByFrame) {
  const std::vector<std::vector<Drawing>> sequences = {
      // A moving square: each frame trimmed to what changed, no disposal.
      {{"white", {"4x4+1+1 red"}}, {"white", {"4x4+5+2 red"}}, {"white", {"4x4+9+3 red"}}},
      // An unchanged frame becomes an empty layer.
      {{"white", {"4x4+1+1 blue"}}, {"white", {"4x4+1+1 blue"}}, {"white", {"3x3+2+2 green"}}},
      // A blink back to the frame before last favours a "previous" disposal.
      {{"white", {}}, {"white", {"20x12+2+2 red"}}, {"white", {}}, {"white", {"2x2+1+1 red"}},
       {"white", {}}},
      // Transparent pixels that must be cleared need a background disposal.
      {{"none", {"10x10+2+2 red"}}, {"none", {"4x4+14+8 blue"}}, {"none", {"6x6+1+1 green"}}},
      // Half transparency and a single changed pixel.
      {{"rgba(0,0,255,0.5)", {}}, {"rgba(0,0,255,0.5)", {"1x1+23+15 black"}},
       {"white", {"1x1+0+0 black"}}},
      // One frame alone.
      {{"white", {"5x5+3+3 red"}}},
  };
  for (size_t i = 0; i < sequences.size(); ++i) {
    const std::vector<Layer> expected = libraryLayers(sequences[i]);
    // One layer per frame is expected, even for a frame that changes nothing. The check also keeps
    // an empty reference list from being compared at all.
    ASSERT_EQ(expected.size(), sequences[i].size()) << "sequence " << i;
    EXPECT_EQ(streamedLayers(sequences[i]), expected) << "sequence " << i;
  }
}

TEST_F(LayerOptimiserTest, BoundsCoverEveryDifferenceOrNothing) {
  LayerPixels from, to;
  from.width = to.width = 5;
  from.height = to.height = 4;
  from.rgba.assign(5 * 4 * 4, 65535);
  to.rgba = from.rgba;
  LayerBounds none = compareLayers(from, to, LayerCompare::Any);
  EXPECT_EQ(none.x, -1);
  // No difference is reported as x = -1 with a 1x1 area, not as an area of zero.
  EXPECT_EQ(none.width * none.height, 1u);
  // Pixels are stored row by row with four values each, so (3,1) in a row of 5 starts at (5 + 3) *
  // 4 = 32. With (1,2) as the other change, the box spans x 1 to 3 and y 1 to 2, which is 3x2 at
  // 1,1.
  to.rgba[(1 * 5 + 3) * 4 + 0] = 0;  // (3,1) red off
  to.rgba[(2 * 5 + 1) * 4 + 2] = 0;  // (1,2) blue off
  const LayerBounds some = compareLayers(from, to, LayerCompare::Any);
  EXPECT_EQ(some.x, 1);
  EXPECT_EQ(some.y, 1);
  EXPECT_EQ(some.width, 3u);
  EXPECT_EQ(some.height, 2u);
  // Neither pixel went transparent.
  EXPECT_EQ(compareLayers(from, to, LayerCompare::Clear).x, -1);
}

// The bounds follow the pixel rules however the pixels are stored: rows and
// pixels whose stored values are equal count as unchanged only where the
// rules say so (an image without alpha is opaque whatever its stored alpha).
TEST_F(LayerOptimiserTest, BoundsFollowThePixelRulesWhateverTheStoredAlpha) {
  constexpr unsigned Range = 65535, Half = Range / 2;
  const auto opacity = [](const LayerPixels& f, size_t i) { return f.matte ? Range - f.rgba[i + 3] : 0u; };
  // Opacity here is inverted alpha: 0 is opaque and Range fully transparent. Two fully transparent
  // pixels are equal whatever colours they store; otherwise opacity and all three colours must
  // match.
  const auto same = [&](const LayerPixels& a, const LayerPixels& b, size_t i) {
    const unsigned oa = opacity(a, i), ob = opacity(b, i);
    if (oa != ob) return false;
    return oa == Range || (a.rgba[i] == b.rgba[i] && a.rgba[i + 1] == b.rgba[i + 1] &&
                           a.rgba[i + 2] == b.rgba[i + 2]);
  };
  // The reference for compareLayers. Clear picks pixels that went from at most half transparent to
  // more than half, and Overlay picks changed pixels that are at most half transparent in the
  // second image.
  const auto expected = [&](const LayerPixels& a, const LayerPixels& b, LayerCompare method) {
    long left = -1, top = -1, right = -1, bottom = -1;
    for (size_t y = 0; y < a.height; ++y)
      for (size_t x = 0; x < a.width; ++x) {
        const size_t i = (y * a.width + x) * 4;
        const bool differs =
            method == LayerCompare::Any     ? !same(a, b, i)
            : method == LayerCompare::Clear ? opacity(a, i) <= Half && opacity(b, i) > Half
                                            : opacity(b, i) <= Half && !same(a, b, i);
        if (!differs) continue;
        const long lx = static_cast<long>(x), ly = static_cast<long>(y);
        left = left < 0 ? lx : std::min(left, lx);
        right = std::max(right, lx);
        // Rows are visited from the top down, so the first differing row fixes the top and the
        // latest one is always the bottom.
        top = top < 0 ? ly : top;
        bottom = ly;
      }
    LayerBounds bounds;
    if (left < 0) return bounds;
    bounds.x = left, bounds.y = top;
    bounds.width = static_cast<size_t>(right - left + 1);
    bounds.height = static_cast<size_t>(bottom - top + 1);
    return bounds;
  };
  uint32_t seed = 1;
  // A fixed seed repeats the same images on each run. The unsigned product wraps by definition,
  // and the shift keeps the upper bits, which vary better than the low ones in such a generator.
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  // Both ends and a value on each side of the middle: alpha 40000 gives opacity 25535, below Half
  // (32767), and 20000 gives 45535, above it.
  const uint16_t alphas[] = {0, 20000, 40000, 65535};
  for (int round = 0; round < 200; ++round) {
    LayerPixels a, b;
    a.width = b.width = 17;
    a.height = b.height = 9;
    // Four successive rounds go through all four combinations of images with and without alpha.
    a.matte = round % 2, b.matte = (round / 2) % 2;
    a.rgba.resize(17 * 9 * 4);
    // Rows of one stored alpha each, some of them with stale values.
    for (size_t y = 0; y < 9; ++y) {
      const uint16_t alpha = alphas[next() % 4];
      for (size_t x = 0; x < 17; ++x) {
        uint16_t* pixel = &a.rgba[(y * 17 + x) * 4];
        pixel[0] = static_cast<uint16_t>(next() % 3 * 30000);
        pixel[1] = pixel[2] = 1000;
        pixel[3] = next() % 5 == 0 ? alphas[next() % 4] : alpha;
      }
    }
    b.rgba = a.rgba;
    // Changes none to three stored values. A change may fall on a colour behind full transparency
    // or on the alpha of an image without matte, where the rules ignore it.
    for (int change = static_cast<int>(next() % 4); change > 0; --change)
      b.rgba[(next() % (17 * 9)) * 4 + next() % 4] = static_cast<uint16_t>(next());
    for (LayerCompare method : {LayerCompare::Any, LayerCompare::Clear, LayerCompare::Overlay}) {
      const LayerBounds want = expected(a, b, method), got = compareLayers(a, b, method);
      EXPECT_TRUE(want.x == got.x && want.y == got.y && want.width == got.width &&
                  want.height == got.height)
          << "round " << round << " method " << static_cast<int>(method) << ": want " << want.x
          << "," << want.y << " " << want.width << "x" << want.height << ", got " << got.x << ","
          << got.y << " " << got.width << "x" << got.height;
    }
  }
}

}  // namespace

// A stop set while a sequence is optimised ends the comparison of the next
// frame: nothing more is emitted, and the step says why.
TEST_F(LayerOptimiserTest, AStopEndsTheComparisonOfTheNextFrame) {
  // The pass with 0 is the control: the same two pushes succeed and release the first frame. With
  // 1, that frame stays held and ready remains empty.
  for (int stopped : {0, 1}) {
    StopFlag stop{0};
    LayerOptimiser optimiser(&stop);
    std::vector<WandPtr> ready;
    WandPtr first = drawFrame({"white", {"4x4+1+1 red"}});
    LayerPixels firstPixels = layerPixels(first.get());
    ASSERT_EQ(optimiser.push(std::move(first), std::move(firstPixels), ready), "");
    stop.store(stopped);
    WandPtr second = drawFrame({"white", {"4x4+5+2 red"}});
    LayerPixels secondPixels = layerPixels(second.get());
    EXPECT_EQ(optimiser.push(std::move(second), std::move(secondPixels), ready),
              stopped ? "stopped" : "")
        << stopped;
    EXPECT_EQ(ready.size(), stopped ? 0u : 1u) << stopped;
  }
}
