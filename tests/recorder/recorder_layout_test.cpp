#include <gtest/gtest.h>

#include "recorder/capture_engine.h"
#include "recorder/recorder_layout.h"

namespace {

// A new recorder has a 440 x 263 client: the bar is inside and the capture
// area is 440 x 236.
TEST(RecorderLayout, FirstWindowHoldsTheBar) {
  EXPECT_TRUE(isWideLayout(FirstClientWidth));
  EXPECT_EQ(captureHeight(FirstClientWidth, FirstClientHeight), 236);
  const BarPlacement bar = barPlacement(440, 263);
  EXPECT_EQ(bar.bar, (Rect{0, 236, 440, 27}));
  EXPECT_EQ(bar.elapsed, (Rect{245, 7, 52, 19}));
  EXPECT_EQ(bar.record, (Rect{297, 3, 68, 21}));
  EXPECT_EQ(bar.stop, (Rect{369, 3, 68, 21}));
}

// 439 wide moves the bar out under the frame and makes the window 27 rows
// shorter, so the capture height stays; widening again brings it back.
TEST(RecorderLayout, NarrowingMovesTheBarOutAndKeepsTheCaptureHeight) {
  LayoutState state;
  LayoutStep first = layoutForSize(440, 263, false, state);
  EXPECT_EQ(first.heightChange, 0);
  EXPECT_FALSE(state.toolWindowShown);

  LayoutStep narrow = layoutForSize(439, 263, false, state);
  EXPECT_TRUE(narrow.showToolWindow);
  EXPECT_EQ(narrow.heightChange, -27);
  EXPECT_TRUE(state.toolWindowShown);
  EXPECT_FALSE(narrow.placement.wide);
  EXPECT_EQ(narrow.placement.bar, (Rect{0, 0, 446, 27}));
  EXPECT_EQ(narrow.placement.record, (Rect{300, 3, 68, 21}));
  EXPECT_EQ(captureHeight(439, 263 + narrow.heightChange), 236);

  // The notice of the shrink itself changes nothing more.
  EXPECT_EQ(layoutForSize(439, 236, false, state).heightChange, 0);

  LayoutStep wide = layoutForSize(440, 236, false, state);
  EXPECT_TRUE(wide.hideToolWindow);
  EXPECT_EQ(wide.heightChange, 27);
  EXPECT_EQ(wide.placement.bar, (Rect{0, 236, 440, 27}));
  EXPECT_EQ(captureHeight(440, 236 + wide.heightChange), 236);
}

// Turning wide while maximised does not grow the window; the next turn to
// narrow then does not shrink it either.
TEST(RecorderLayout, MaximisedWideningSkipsTheNextShrink) {
  LayoutState state{true, false};
  EXPECT_EQ(layoutForSize(1280, 1000, true, state).heightChange, 0);
  EXPECT_TRUE(state.skipNextShrink);
  LayoutStep narrow = layoutForSize(400, 300, false, state);
  EXPECT_EQ(narrow.heightChange, 0);
  EXPECT_TRUE(narrow.showToolWindow);
  EXPECT_FALSE(state.skipNextShrink);
}

struct SizeCase {
  const char* typed;
  const char* remembered;
  int minimum, limit;
  bool resize;
  const char* shown;
};

TEST(RecorderLayout, SizeFieldCommits) {
  const SizeCase cases[] = {
      {"100", "440", 128, 1200, true, "128"},   // below the smallest width
      {"20", "236", 32, 900, true, "32"},       // below the smallest height
      {"5000", "440", 128, 1200, true, "1200"}, // beyond the screen
      {"600", "440", 128, 1200, true, "600"},
      {"440", "440", 128, 1200, false, "440"},  // unchanged: nothing happens
      {"", "440", 128, 1200, false, "440"},     // empty: the last value comes back
      {"4a", "440", 128, 1200, false, "440"},
      {"99999999999", "440", 128, 1200, true, "1200"},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.typed);
    const SizeCommit commit = commitSizeText(c.typed, c.remembered, c.minimum, c.limit);
    EXPECT_EQ(commit.resize, c.resize);
    EXPECT_EQ(commit.text, c.shown);
    if (c.resize) {
      EXPECT_EQ(std::to_string(commit.value), c.shown);
    }
  }
}

TEST(RecorderLayout, RateFieldCommits) {
  const std::pair<const char*, const char*> cases[] = {
      {"45", "30"}, {"0", "10"}, {"", "10"}, {"a", "10"}, {"-5", "10"},
      {"7", "7"},   {"30", "30"}, {"1", "1"}, {"31", "30"}, {"99", "30"},
  };
  for (const auto& [typed, shown] : cases) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(committedRateText(typed, "10"), shown);
  }
  EXPECT_EQ(rateFromText("30"), 30);
  EXPECT_EQ(rateFromText("7"), 7);
}

// Scaling 1.25 at (100, 100) with a 400 x 300 client (narrow, so the whole
// client is captured) reads from (126, 126) at 498 x 373.
TEST(RecorderLayout, CaptureAreaWithScaling) {
  const DisplayScaling scaling = measureScaling(2400, 1350, 1920, 1080);
  ASSERT_TRUE(scaling.on);
  EXPECT_FLOAT_EQ(scaling.sx, 1.25f);
  EXPECT_FLOAT_EQ(scaling.sy, 1.25f);
  const CaptureArea area = captureArea(100, 100, 400, 300, scaling);
  EXPECT_EQ(area.x, 126);
  EXPECT_EQ(area.y, 126);
  EXPECT_EQ(area.width, 498);
  EXPECT_EQ(area.height, 373);
  // At the screen's edge nothing is inset.
  const CaptureArea corner = captureArea(0, 0, 400, 300, scaling);
  EXPECT_EQ(corner.x, 0);
  EXPECT_EQ(corner.width, 500);
  EXPECT_EQ(corner.height, 375);
  // The fields show what is captured.
  EXPECT_EQ(shownSize(400, true, scaling.sx, true), 498);
  EXPECT_EQ(shownSize(400, false, scaling.sx, true), 500);
}

TEST(RecorderLayout, CaptureAreaWithoutScaling) {
  const DisplayScaling scaling = measureScaling(1920, 1080, 1920, 1080);
  EXPECT_FALSE(scaling.on);
  const CaptureArea wide = captureArea(100, 50, 440, 263, scaling);
  EXPECT_EQ(wide.x, 100);
  EXPECT_EQ(wide.y, 50);
  EXPECT_EQ(wide.width, 440);
  EXPECT_EQ(wide.height, 236);
  EXPECT_EQ(captureArea(100, 50, 439, 263, scaling).height, 263);
  EXPECT_EQ(shownSize(400, true, 1.0f, false), 400);
}

TEST(RecorderLayout, MovingKeepsTheCaptureAreaOnTheScreen) {
  // Dragged left of the screen: the client's left edge goes to 0.
  EXPECT_EQ(constrainMove({-30, 100, 440, 263}, false, 1280, 1024), (Rect{0, 100, 440, 263}));
  EXPECT_EQ(constrainMove({1000, 100, 440, 263}, false, 1280, 1024), (Rect{840, 100, 440, 263}));
  // Bar inside: the capture area's bottom meets the screen's, the bar below it.
  EXPECT_EQ(constrainMove({10, 900, 440, 263}, false, 1280, 1024), (Rect{10, 788, 440, 263}));
  // Tool window shown: the client's bottom meets the screen's.
  EXPECT_EQ(constrainMove({10, 900, 400, 236}, true, 1280, 1024), (Rect{10, 788, 400, 236}));
  // The top is free.
  EXPECT_EQ(constrainMove({10, -50, 400, 236}, true, 1280, 1024), (Rect{10, -50, 400, 236}));
}

TEST(RecorderLayout, ArrowKeys) {
  const Rect client{10, 10, 440, 263};
  struct Case {
    ArrowKey key;
    bool ctrl;
    Rect from;
    bool tool;
    std::optional<Rect> to;
  };
  const Case cases[] = {
      {ArrowKey::Left, false, client, false, Rect{9, 10, 440, 263}},
      {ArrowKey::Up, false, client, false, Rect{10, 9, 440, 263}},
      {ArrowKey::Right, false, client, false, Rect{11, 10, 440, 263}},
      {ArrowKey::Down, false, client, false, Rect{10, 11, 440, 263}},
      {ArrowKey::Left, false, {0, 10, 440, 263}, false, std::nullopt},
      {ArrowKey::Up, false, {10, 0, 440, 263}, false, std::nullopt},
      {ArrowKey::Right, false, {840, 10, 440, 263}, false, std::nullopt},
      {ArrowKey::Down, false, {10, 788, 440, 263}, false, std::nullopt},
      {ArrowKey::Down, false, {10, 788, 400, 236}, true, std::nullopt},
      {ArrowKey::Left, true, client, false, Rect{10, 10, 439, 263}},
      {ArrowKey::Right, true, client, false, Rect{10, 10, 441, 263}},
      {ArrowKey::Up, true, client, false, Rect{10, 10, 440, 262}},
      {ArrowKey::Down, true, client, false, Rect{10, 10, 440, 264}},
      {ArrowKey::Left, true, {10, 10, 128, 100}, true, std::nullopt},
      {ArrowKey::Up, true, {10, 10, 300, 32}, true, std::nullopt},
      {ArrowKey::Up, true, {10, 10, 300, 33}, true, Rect{10, 10, 300, 32}},
      {ArrowKey::Up, true, {10, 10, 500, 59}, false, std::nullopt},
      {ArrowKey::Up, true, {10, 10, 500, 60}, false, Rect{10, 10, 500, 59}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(index++);
    EXPECT_EQ(arrowKeyStep(c.key, c.ctrl, c.from, c.tool, 1280, 1024), c.to);
  }
}

TEST(CapturePacing, IntervalLimitAndElapsedLabel) {
  EXPECT_EQ(captureInterval(10), 100);
  EXPECT_EQ(captureInterval(30), 33);
  EXPECT_EQ(captureInterval(7), 142);
  EXPECT_EQ(frameLimit(30), 1800);
  EXPECT_EQ(frameLimit(10), 600);
  EXPECT_EQ(elapsedSeconds(33, 1800), 59);
  EXPECT_EQ(elapsedSeconds(100, 9), 0);
  EXPECT_EQ(elapsedSeconds(100, 10), 1);
  EXPECT_EQ(elapsedSeconds(100, 20), 2);
}

}  // namespace

namespace {

// While the last grabs are encoded the label reaches over the two buttons.
TEST(RecorderLayout, EncodingLabelCoversTheButtons) {
  EXPECT_EQ(encodingLabelPlace(barPlacement(600, 400)), (Rect{245, 7, 352, 19}));
  EXPECT_EQ(encodingLabelPlace(barPlacement(300, 200)), (Rect{245, 7, 195, 21}));
}

}  // namespace

// The see-through recorder draws its ring inside the client: the area is
// the rest, and a typed area size gives the client back.
TEST(RecorderLayout, RingedAreaLiesInsideTheRing) {
  struct Case {
    int clientWidth, clientHeight;
    Rect area;
  };
  const Case cases[] = {
      {440, 263, {3, 3, 434, 230}},  // wide: the bar's 27 rows are not in it
      {439, 236, {3, 3, 433, 230}},  // narrow: the bar is in the tool window
      {6, 33, {3, 3, 0, 27}},
      {4, 4, {3, 3, 0, 0}},          // nothing left inside
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ringedCaptureArea(c.clientWidth, c.clientHeight, 3), c.area)
        << c.clientWidth << "x" << c.clientHeight;
    if (c.area.width == 0 || c.area.height == 0) continue;
    EXPECT_EQ(clientWidthForRingedArea(c.area.width, 3), c.clientWidth);
    EXPECT_EQ(clientHeightForRingedArea(c.clientWidth, c.area.height, 3), c.clientHeight);
  }
}
