#include "render/unchanged_colours.h"

#include <gtest/gtest.h>

namespace {

TEST(ShownColour, ServesWhenNoFurtherFromTheFrameOrTooCloseToTell) {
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
