/*
 * Checks when a colour already on screen may stand in for the reduced one, and that the
 * pixel-reading steps on either side of a reduction report a stop. The second test follows a
 * frame's path: its pixels are copied, it is reduced to a palette, its indexes are read out, and
 * both go to ShownColours.
 */
#include "render/unchanged_colours.h"

#include <gtest/gtest.h>

#include "image/image.h"
#include "render/gif_colour_steps.h"
#include "support/image_fixtures.h"

namespace {

TEST(ShownColour, ServesWhenNoFurtherFromTheFrameOrTooCloseToTell) {
  // Distances are sums of squared channel differences: 105,105,100 against 100,100,100 is 25 + 25
  // = 50. In the last case shown is 3 x 120² = 43200 from the source and reduced 3 x 135² = 54675,
  // so shown serves.
  struct Case {
    uint8_t shown[3], reduced[3], source[3];
    bool serves;
  };
  const Case cases[] = {
      {{100, 100, 100}, {100, 100, 100}, {100, 100, 100}, true},   // the same colour
      {{104, 104, 100}, {100, 100, 100}, {100, 100, 100}, true},   // 32 away: unnoticed
      {{104, 104, 104}, {100, 100, 100}, {100, 100, 100}, true},   // 48 away: unnoticed
      {{105, 105, 100}, {100, 100, 100}, {100, 100, 100}, false},  // 50 away, reduction exact
      {{109, 103, 100}, {110, 100, 100}, {100, 100, 100}, true},   // 90 against 100
      {{110, 101, 100}, {110, 100, 100}, {100, 100, 100}, false},  // 101 against 100
      {{0, 0, 0}, {255, 255, 255}, {120, 120, 120}, true},         // both far, shown closer
  };
  for (const Case& c : cases)
    EXPECT_EQ(shownColourServes(c.shown, c.reduced, c.source), c.serves)
        << int(c.shown[0]) << "," << int(c.shown[1]) << "," << int(c.shown[2]);
}

}  // namespace

// The steps around a photograph's colour reduction read every pixel; a stop
// ends them, and the step says it did not finish.
TEST(ShownColours, AStopEndsTheStepsAroundTheColourReduction) {
  startMagickForTests();
  constexpr int Side = 64;
  for (int stopped : {0, 1}) {
    StopFlag stop{stopped};
    WandPtr whole = solidImage(Side, Side, "#336699");
    ASSERT_TRUE(whole);
    MagickSetImagePage(whole.get(), Side, Side, 0, 0);
    DisplayedCanvas canvas(Side, Side);
    EXPECT_EQ(canvas.takeFrame(whole.get(), &stop), stopped == 0) << stopped;

    WandPtr frame = solidImage(Side, Side, "#336699");
    MagickSetImagePage(frame.get(), Side, Side, 0, 0);
    // Taken before quantise changes the frame, since takeColouredFrame is given the colours from
    // before the reduction.
    const FramePixels source = framePixels(frame.get());
    ASSERT_EQ(markAsGif(frame.get()), "");
    ASSERT_EQ(quantise(frame.get(), 16, 0), "");
    ASSERT_EQ(markAsGif(frame.get()), "");
    bool failed = false;
    std::vector<uint16_t> indexes = paletteIndexes(frame.get(), failed);
    ASSERT_FALSE(failed);
    // One index per pixel, checked here because the vector is moved away below.
    ASSERT_EQ(indexes.size(), static_cast<size_t>(Side * Side));
    ShownColours shown(Side, Side, 16);
    EXPECT_EQ(shown.takeColouredFrame(frame.get(), source, std::move(indexes), &stop), stopped == 0)
        << stopped;
  }
}
