#include <gtest/gtest.h>

#include "preview/preview_geometry.h"

namespace {

struct PlacementCase {
  int clientWidth, clientHeight, pictureWidth, pictureHeight;
  int x, y, width, height;
};

class PreviewPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PreviewPlacementTest, ScalesDownOnlyAndCentresInsideTheMargin) {
  const PlacementCase c = GetParam();
  const PreviewPlacement placement =
      previewPlacement(c.clientWidth, c.clientHeight, c.pictureWidth, c.pictureHeight);
  EXPECT_EQ(placement.x, c.x);
  EXPECT_EQ(placement.y, c.y);
  EXPECT_EQ(placement.width, c.width);
  EXPECT_EQ(placement.height, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewPlacementTest,
    ::testing::Values(
        // Too tall for the 800 x 600 area: scaled by 0.75.
        PlacementCase{816, 616, 1000, 800, 33, 8, 750, 600},
        // Smaller than the area: its own size in the middle, never enlarged.
        PlacementCase{816, 616, 100, 100, 358, 258, 100, 100},
        // Exactly the area: unchanged at the margin.
        PlacementCase{816, 616, 800, 600, 8, 8, 800, 600},
        // Too wide only: the width decides; 800 x 200 * 0.4 = 320 x 80.
        PlacementCase{336, 616, 800, 200, 8, 268, 320, 80},
        // Rounded half up: 400 x 101 by 0.5 gives 200 x 50.5 -> 51.
        PlacementCase{216, 616, 400, 101, 8, 282, 200, 51},
        // No room at all, or no picture: nothing drawn.
        PlacementCase{16, 100, 10, 10, 0, 0, 0, 0}, PlacementCase{100, 100, 0, 10, 0, 0, 0, 0}));

}  // namespace
