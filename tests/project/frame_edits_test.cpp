/*
 * Checks edits that reverse a frame list, append its way back or thin it out, along with the
 * comparison of two pictures. Thinning has two stages: distinctFrameRows() or everyNthRow() only
 * picks the rows to keep, and keepFrameRows() then cuts the list and adds the dropped delays to
 * the kept frames, so the animation stays as long as before. Frames carry their row number in
 * path, caption and thumbnail index, which shows whether the contents travel together.
 * expectUndoRedo() runs some of the edits as history steps.
 */
#include "project/frame_edits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "image/picture_difference.h"
#include "project/edit_history.h"
#include "project/frame_delay.h"
#include "support/image_fixtures.h"
#include "support/media_fixtures.h"

namespace {
using Paths = std::vector<std::string>;
using Rows = std::vector<int>;

// The delays may be fewer than the frames, and the remaining frames then get 0.1.
FrameList listOf(int n, std::vector<float> delays = {}) {
  FrameList list;
  for (int i = 0; i < n; ++i) {
    const float delay = i < static_cast<int>(delays.size()) ? delays[static_cast<size_t>(i)] : 0.1f;
    FrameEntry* entry = list.append(makeFrameEntry("f" + std::to_string(i), delay));
    entry->frameText->caption = "c" + std::to_string(i);
    entry->thumbnailIndex = i;
  }
  return list;
}

Paths paths(const FrameList& list) {
  Paths result;
  for (const auto& entry : list) result.push_back(entry->sourcePath);
  return result;
}

// The delays used with this are sums of powers of two, such as 0.125 and 0.5, so float addition is
// exact in any order.
float totalLength(const FrameList& list) {
  float total = 0;
  for (const auto& entry : list) total += static_cast<float>(entry->delay);
  return total;
}

// Runs `change` as a step, then checks that undo gives `before` back and
// redo the changed list.
void expectUndoRedo(FrameList& list, const FrameSelection& selection,
                    const std::function<void()>& change) {
  EditHistory history;
  ThumbnailStore store;
  const Paths before = paths(list);
  history.begin(list, selection);
  change();
  const Paths after = paths(list);
  // A step is made only if the list changed, so `change` must really alter it. The kind is the
  // same for every caller, because only the order of the frames is checked.
  ASSERT_TRUE(history.commit(EditKind::Reverse, list, selection));
  ASSERT_TRUE(history.undo(list, store));
  EXPECT_EQ(paths(list), before);
  ASSERT_TRUE(history.redo(list, store));
  EXPECT_EQ(paths(list), after);
}
}  // namespace

TEST(FrameEdits, ReverseTurnsTheSelectedRowsOrEverything) {
  struct Case {
    Rows selected;
    Paths expected;
  };
  // With no row or a single row selected, the whole list is turned. With more, the frames trade
  // places among the selected rows only: for rows 0, 2 and 4, f0 and f4 swap, f2 stays in the
  // middle, and f1 and f3 are not touched.
  const std::vector<Case> cases = {
      {{}, {"f4", "f3", "f2", "f1", "f0"}},
      {{2}, {"f4", "f3", "f2", "f1", "f0"}},
      {{1, 2, 3}, {"f0", "f3", "f2", "f1", "f4"}},
      {{0, 2, 4}, {"f4", "f1", "f2", "f3", "f0"}},
      {{1, 4}, {"f0", "f4", "f2", "f3", "f1"}},
  };
  for (const Case& c : cases) {
    FrameList list = listOf(5);
    FrameSelection selection{c.selected, c.selected.empty() ? -1 : c.selected.front()};
    FrameOpResult result = reverseFrames(list, selection);
    EXPECT_EQ(paths(list), c.expected);
    // The selection stays on the same rows, not on the frames that were there.
    EXPECT_EQ(result.selection.selected, c.selected);
    // The caption and picture travel with their frame.
    for (const auto& entry : list)
      EXPECT_EQ(entry->frameText->caption, "c" + entry->sourcePath.substr(1));
  }
  FrameList list = listOf(4);
  expectUndoRedo(list, {{}, -1}, [&] { reverseFrames(list, {{}, -1}); });
}

TEST(FrameEdits, YoyoAppendsTheWayBackWithoutRepeatingTheEnds) {
  FrameList list = listOf(4);
  ASSERT_TRUE(yoyoFrames(list));
  // The way back leaves out both the last and the first frame, so n frames become 2n - 2: four
  // give six.
  EXPECT_EQ(paths(list), (Paths{"f0", "f1", "f2", "f3", "f2", "f1"}));
  EXPECT_EQ(list.at(4)->frameText->caption, "c2");
  EXPECT_EQ(list.at(5)->thumbnailIndex, 1);

  FrameList two = listOf(2);
  // Two frames have nothing between their ends to repeat, so the list stays as it is and the
  // answer is false.
  EXPECT_FALSE(yoyoFrames(two));
  EXPECT_EQ(two.count(), 2);
  // Past the frame limit nothing is added.
  FrameList big = listOf(MaxFrames / 2 + 2);
  // With n at half the limit plus 2, the result would be the limit plus 2. One frame fewer lands
  // exactly on the limit and is allowed.
  EXPECT_FALSE(yoyoFrames(big));
  EXPECT_EQ(big.count(), MaxFrames / 2 + 2);
  FrameList fits = listOf(MaxFrames / 2 + 1);
  EXPECT_TRUE(yoyoFrames(fits));
  EXPECT_EQ(fits.count(), MaxFrames);

  FrameList again = listOf(3);
  expectUndoRedo(again, {{}, -1}, [&] { yoyoFrames(again); });
}

TEST(FrameEdits, MergedFramesKeepTheLengthOfTheAnimation) {
  // Rows 1 and 2 repeat row 0; row 4 repeats row 3.
  const std::vector<int> picture = {0, 0, 0, 1, 1, 2};
  FrameList list = listOf(6, {0.25f, 0.5f, 0.125f, 1.0f, 0.25f, 0.5f});
  const float before = totalLength(list);
  // The callback stands in for the picture comparison: 0 for the same picture, 1 for another,
  // against a limit of 0.01.
  const std::vector<int> kept = distinctFrameRows(6, 0.01, [&](int a, int b) {
    return picture[static_cast<size_t>(a)] == picture[static_cast<size_t>(b)] ? 0.0 : 1.0;
  });
  EXPECT_EQ(kept, (Rows{0, 3, 5}));
  keepFrameRows(list, kept);
  EXPECT_EQ(paths(list), (Paths{"f0", "f3", "f5"}));
  // Row 0 takes over the delays of rows 1 and 2: 0.25 + 0.5 + 0.125 = 0.875. Row 3 gains that of
  // row 4 and reaches 1.25.
  EXPECT_FLOAT_EQ(list.at(0)->delay, 0.875f);
  EXPECT_EQ(list.at(0)->delayText, formatDelayText(static_cast<float>(0.875)));
  EXPECT_FLOAT_EQ(list.at(1)->delay, 1.25f);
  EXPECT_FLOAT_EQ(totalLength(list), before);
}

TEST(FrameEdits, FramesAreComparedWithTheLastKeptOne) {
  // A slow fade: each step is small, the whole fade is not.
  const std::vector<double> level = {0, 0.004, 0.008, 0.012, 0.016};
  // Rows 1 and 2 are 0.004 and 0.008 away from row 0 and are dropped, while row 3 is 0.012 away
  // and is kept. Row 4 is only 0.004 from row 3. Comparing neighbours would see 0.004 each time
  // and keep row 0 alone.
  const std::vector<int> kept = distinctFrameRows(5, 0.01, [&](int a, int b) {
    return std::abs(level[static_cast<size_t>(a)] - level[static_cast<size_t>(b)]);
  });
  EXPECT_EQ(kept, (Rows{0, 3}));
}

TEST(FrameEdits, ReducingTheRateGivesTheDroppedDelaysToTheKeptFrame) {
  struct Case {
    int count, n;
    Rows kept;
  };
  // Row 0 is kept even when n exceeds the count, so only an empty list gives no rows.
  const std::vector<Case> cases = {{7, 2, {0, 2, 4, 6}}, {7, 3, {0, 3, 6}}, {2, 5, {0}}, {0, 2, {}}};
  for (const Case& c : cases) EXPECT_EQ(everyNthRow(c.count, c.n), c.kept) << c.count << "/" << c.n;

  FrameList list = listOf(7, {0.25f, 0.25f, 0.5f, 0.5f, 0.125f, 0.125f, 1.0f});
  const float before = totalLength(list);
  keepFrameRows(list, everyNthRow(7, 3));
  EXPECT_EQ(paths(list), (Paths{"f0", "f3", "f6"}));
  // Each kept frame gathers the delays up to the next kept one: rows 0 to 2 give 1.0 and rows 3 to
  // 5 give 0.75. Row 6 has none after it and keeps its own.
  EXPECT_FLOAT_EQ(list.at(0)->delay, 1.0f);
  EXPECT_FLOAT_EQ(list.at(1)->delay, 0.75f);
  EXPECT_FLOAT_EQ(list.at(2)->delay, 1.0f);
  EXPECT_FLOAT_EQ(totalLength(list), before);

  FrameList again = listOf(6);
  expectUndoRedo(again, {{1}, 1}, [&] { keepFrameRows(again, everyNthRow(6, 2)); });
}

TEST(FrameEdits, PicturesAreComparedThroughTheImageLayer) {
  startMagickForTests();
  const std::string folder = makeTestFolder();
  const std::string red = makeSolidImage(folder, "red.png", 40, 30, "red");
  const std::string red2 = makeSolidImage(folder, "red2.png", 40, 30, "red");
  const std::string almost = makeSolidImage(folder, "almost.png", 40, 30, "rgb(250,0,0)");
  const std::string blue = makeSolidImage(folder, "blue.png", 40, 30, "blue");
  const std::string small = makeSolidImage(folder, "small.png", 20, 30, "red");
  EXPECT_LT(pictureDifference(red, red2), 1e-6);
  const double near = pictureDifference(red, almost);
  // Red differs by 5 of 255, which must register as a difference and still stay under 0.01, the
  // limit used in the merging tests above.
  EXPECT_GT(near, 0.001);
  EXPECT_LT(near, 0.01);
  EXPECT_GT(pictureDifference(red, blue), 0.3);
  // Pictures of different sizes count as wholly different even in the same colour, and so does a
  // file that is missing.
  EXPECT_DOUBLE_EQ(pictureDifference(red, small), 1.0);
  EXPECT_DOUBLE_EQ(pictureDifference(red, folder + "/missing.png"), 1.0);
}
