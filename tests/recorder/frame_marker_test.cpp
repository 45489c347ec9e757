#include "recorder/frame_marker.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

ScreenImage filledPicture(int width, int height, uint8_t blue, uint8_t green, uint8_t red) {
  ScreenImage picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < picture.pixels.size(); i += 4) {
    picture.pixels[i] = blue;
    picture.pixels[i + 1] = green;
    picture.pixels[i + 2] = red;
    picture.pixels[i + 3] = 255;
  }
  return picture;
}

void setPixel(ScreenImage& picture, int x, int y, MarkerColour colour) {
  uint8_t* pixel = picture.pixels.data() + (static_cast<size_t>(y) * picture.width + x) * 4;
  pixel[0] = colour.blue;
  pixel[1] = colour.green;
  pixel[2] = colour.red;
}

bool sameArea(const GrabArea& a, const GrabArea& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

TEST(FrameMarker, RingColoursAlternateInDashesFromTheCorner) {
  MarkerColour colour{};
  ASSERT_TRUE(markerColourAt(0, 0, 40, 30, colour));
  EXPECT_EQ(colour.red, MarkerFirst.red);
  ASSERT_TRUE(markerColourAt(MarkerDashLength, 1, 40, 30, colour));
  EXPECT_EQ(colour.green, MarkerSecond.green);
  ASSERT_TRUE(markerColourAt(39, MarkerDashLength * 2, 40, 30, colour));
  EXPECT_EQ(colour.red, MarkerFirst.red);
  EXPECT_FALSE(markerColourAt(MarkerThickness, MarkerThickness, 40, 30, colour));
  EXPECT_FALSE(markerColourAt(20, 15, 40, 30, colour));
}

// The area is found to the pixel wherever it lies, including at the
// picture's edges, and only at its own size.
TEST(FrameMarker, LocatesTheAreaInsideTheRing) {
  struct Case {
    GrabArea area;
    int searchedWidth, searchedHeight;
    bool found;
  } cases[] = {
      {{37, 23, 100, 60}, 100, 60, true},
      {{MarkerThickness, MarkerThickness, 50, 40}, 50, 40, true},
      {{200 - 50 - MarkerThickness, 120 - 7 - MarkerThickness, 50, 7}, 50, 7, true},
      {{37, 23, 100, 60}, 101, 60, false},
      {{37, 23, 100, 60}, 100, 59, false},
  };
  for (const Case& c : cases) {
    ScreenImage picture = filledPicture(200, 120, 40, 40, 40);
    drawFrameMarker(c.area, 0, 0, picture);
    GrabArea found;
    EXPECT_EQ(locateMarkedArea(picture, c.searchedWidth, c.searchedHeight, found), c.found)
        << c.area.x << "," << c.area.y << " " << c.searchedWidth << "x" << c.searchedHeight;
    if (c.found) {
      EXPECT_TRUE(sameArea(found, c.area)) << found.x << "," << found.y;
    }
  }
}

TEST(FrameMarker, IgnoresLoosePatternColoursAndABrokenRing) {
  ScreenImage picture = filledPicture(200, 120, 40, 40, 40);
  // Stray pattern colours before the ring in reading order.
  for (int x = 0; x < 60; ++x) setPixel(picture, x, 2, MarkerFirst);
  const GrabArea area{70, 30, 60, 40};
  drawFrameMarker(area, 0, 0, picture);
  GrabArea found;
  ASSERT_TRUE(locateMarkedArea(picture, 60, 40, found));
  EXPECT_TRUE(sameArea(found, area));
  EXPECT_TRUE(markerStillAround(picture, area));
  // Covered in one place (another window over the frame): not the frame.
  for (int y = 60; y < 80; ++y)
    for (int x = 125; x < 140; ++x) setPixel(picture, x, y, MarkerColour{10, 10, 10});
  EXPECT_FALSE(locateMarkedArea(picture, 60, 40, found));
  EXPECT_FALSE(markerStillAround(picture, area));
}

TEST(FrameMarker, ToleratesSmallColourShifts) {
  ScreenImage picture = filledPicture(120, 80, 0, 0, 0);
  const GrabArea area{20, 10, 40, 30};
  drawFrameMarker(area, 0, 0, picture);
  for (size_t i = 0; i < picture.pixels.size(); i += 4)
    picture.pixels[i + 1] = static_cast<uint8_t>(std::min(255, picture.pixels[i + 1] + 10));
  GrabArea found;
  ASSERT_TRUE(locateMarkedArea(picture, 40, 30, found));
  EXPECT_TRUE(sameArea(found, area));
}

TEST(FrameMarker, MovedFrameIsNoLongerAroundTheOldArea) {
  ScreenImage picture = filledPicture(160, 100, 40, 40, 40);
  drawFrameMarker({30, 20, 50, 30}, 0, 0, picture);
  EXPECT_TRUE(markerStillAround(picture, {30, 20, 50, 30}));
  EXPECT_FALSE(markerStillAround(picture, {31, 20, 50, 30}));
  EXPECT_FALSE(markerStillAround(picture, {140, 90, 50, 30}));  // partly off the picture
}

// The moment a compositor lays the windows out anew the stream may show,
// where the area was, the recorder's new place with its ring: the ring's
// dashes inside the area say so, whether an edge crosses it along a row or
// down a column. Loose pattern colours, a ring's corner or a short run of
// one colour do not.
TEST(FrameMarker, TellsTheRecordersOwnRingInsideTheArea) {
  const GrabArea area{40, 30, 200, 120};
  struct Case {
    const char* what;
    GrabArea otherRing;  // drawn as well; zero width: none
    bool inside;
  };
  const Case cases[] = {
      {"nothing but the window", {0, 0, 0, 0}, false},
      {"a ring whose bottom edge crosses the area", {120, -60, 150, 120}, true},
      {"a ring whose left edge runs down the area", {180, 10, 200, 160}, true},
      {"a ring's corner only", {236, 146, 100, 100}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenImage picture = filledPicture(480, 320, 32, 32, 208);
    if (c.otherRing.width > 0) drawFrameMarker(c.otherRing, 0, 0, picture);
    drawFrameMarker(area, 0, 0, picture);  // the old ring, whole
    EXPECT_TRUE(markerStillAround(picture, area));
    EXPECT_EQ(markerPatternInside(picture, area), c.inside);
  }
  // Pattern colours scattered in the picture, and runs of one colour.
  ScreenImage picture = filledPicture(480, 320, 32, 32, 208);
  drawFrameMarker(area, 0, 0, picture);
  for (int i = 0; i < 40; ++i) setPixel(picture, 50 + i * 4, 60 + (i % 7) * 9, i % 2 ? MarkerFirst : MarkerSecond);
  for (int x = 60; x < 160; ++x) setPixel(picture, x, 100, MarkerFirst);
  EXPECT_FALSE(markerPatternInside(picture, area));
}
