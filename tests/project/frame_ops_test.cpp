/*
 * Checks moving and removing selected frames, finding the one row a command applies to, and
 * choosing the delay for new frames. The move and remove functions change the list in place and
 * return the selection that fits it afterwards. Their result also holds a row to scroll to, -1 for
 * none, and a flag for restarting the thumbnail numbering.
 */
#include "project/frame_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Frames named "f0", "f1", ...; each frame's caption names its frame so that
// a test can see that the caption travels with its image.
FrameList listOf(int n) {
  FrameList list;
  for (int i = 0; i < n; ++i) {
    FrameEntry* entry = list.append(makeFrameEntry("f" + std::to_string(i), 0.1 * (i + 1)));
    entry->frameText->caption = "c" + std::to_string(i);
  }
  return list;
}

std::vector<std::string> paths(const FrameList& list) {
  std::vector<std::string> result;
  for (const auto& entry : list) result.push_back(entry->sourcePath);
  return result;
}

FrameSelection select(std::vector<int> rows, int focused) { return {std::move(rows), focused}; }

using Paths = std::vector<std::string>;
using Rows = std::vector<int>;
}  // namespace

TEST(FrameOps, SelectedIndex) {
  // A single selected row counts whatever has the focus. With several, the focused row must be one
  // of them, and focusedSelectedIndex() asks this even for a single row.
  EXPECT_EQ(selectedIndex(select({3}, -1)), 3);
  EXPECT_EQ(selectedIndex(select({1, 3}, 3)), 3);
  EXPECT_EQ(selectedIndex(select({1, 3}, 2)), -1);
  EXPECT_EQ(selectedIndex(select({}, 2)), -1);
  EXPECT_EQ(focusedSelectedIndex(select({3}, -1)), -1);
  EXPECT_EQ(focusedSelectedIndex(select({1, 3}, 1)), 1);
}

TEST(FrameOps, MoveLeftWithFirstRowSelectedMovesNothing) {
  FrameList list = listOf(5);
  // Row 0 has no place further left, so the whole move is dropped and row 3 stays put as well.
  FrameOpResult result = moveSelectedLeft(list, select({0, 3}, 3));
  EXPECT_EQ(paths(list), (Paths{"f0", "f1", "f2", "f3", "f4"}));
  EXPECT_EQ(result.selection.selected, (Rows{0, 3}));
  EXPECT_EQ(result.scrollTo, -1);
}

TEST(FrameOps, MoveLeftMovesBlockAsWhole) {
  FrameList list = listOf(6);
  const FrameEntry* atFour = list.at(4);
  FrameOpResult result = moveSelectedLeft(list, select({2, 3, 4}, 2));
  // The effect is that f1 jumps over the block, from row 1 to row 4.
  EXPECT_EQ(paths(list), (Paths{"f0", "f2", "f3", "f4", "f1", "f5"}));
  EXPECT_EQ(result.selection.selected, (Rows{1, 2, 3}));
  // After a move left, the focus is on the last moved row and the scroll target is the first. A
  // move right does the reverse.
  EXPECT_EQ(result.selection.focused, 3);
  EXPECT_EQ(result.scrollTo, 1);
  // Contents travel, entries stay: the caption and delay go with the image.
  EXPECT_EQ(list.at(4), atFour);
  EXPECT_EQ(list.at(4)->frameText->caption, "c1");
  // Delays grow by 0.1 for each frame, so 0.2 can only have come from f1.
  EXPECT_DOUBLE_EQ(list.at(4)->delay, 0.2);
  EXPECT_EQ(list.at(4)->delayText, "0.2秒");
}

TEST(FrameOps, MoveRightWithLastRowSelectedMovesNothing) {
  FrameList list = listOf(4);
  FrameOpResult result = moveSelectedRight(list, select({0, 3}, 0));
  EXPECT_EQ(paths(list), (Paths{"f0", "f1", "f2", "f3"}));
  EXPECT_EQ(result.selection.selected, (Rows{0, 3}));
  EXPECT_EQ(result.scrollTo, -1);
}

TEST(FrameOps, MoveRightMovesSeparateRows) {
  FrameList list = listOf(5);
  FrameOpResult result = moveSelectedRight(list, select({0, 2, 3}, 0));
  // This equals swapping each selected row with its right neighbour, starting from the right: f3
  // passes f4, then f2 passes f4, then f0 passes f1.
  EXPECT_EQ(paths(list), (Paths{"f1", "f0", "f4", "f2", "f3"}));
  EXPECT_EQ(result.selection.selected, (Rows{1, 3, 4}));
  EXPECT_EQ(result.selection.focused, 1);
  EXPECT_EQ(result.scrollTo, 4);
  EXPECT_EQ(list.at(2)->frameText->caption, "c4");
}

TEST(FrameOps, MoveWithoutSelectionDoesNothing) {
  FrameList list = listOf(3);
  EXPECT_EQ(moveSelectedLeft(list, select({}, 1)).scrollTo, -1);
  EXPECT_EQ(moveSelectedRight(list, select({}, 1)).scrollTo, -1);
  EXPECT_EQ(paths(list), (Paths{"f0", "f1", "f2"}));
}

TEST(FrameOps, RemoveByPosition) {
  struct Case {
    FrameOpResult (*remove)(FrameList&, const FrameSelection&);
    Paths left;
    Rows selected;
  };
  // Rows 1 and 4 selected, row 4 focused, on five frames.
  for (const Case& c : {Case{removeOddPositions, {"f1", "f3"}, {0}},
                        Case{removeEvenPositions, {"f0", "f2", "f4"}, {2}}}) {
    FrameList list = listOf(5);
    FrameOpResult result = c.remove(list, select({1, 4}, 4));
    EXPECT_EQ(paths(list), c.left);
    EXPECT_EQ(result.selection.selected, c.selected);
    EXPECT_FALSE(result.resetThumbnailCounter);
  }
}

TEST(FrameOps, RemoveSelectedKeepsOrderAndFocus) {
  FrameList list = listOf(6);
  FrameOpResult result = removeSelectedFrames(list, select({1, 3, 4}, 5));
  EXPECT_EQ(paths(list), (Paths{"f0", "f2", "f5"}));
  EXPECT_TRUE(result.selection.selected.empty());
  // Three removed rows lie before the focused row 5, so the focus follows its frame to row 2.
  EXPECT_EQ(result.selection.focused, 2);
  EXPECT_FALSE(result.resetThumbnailCounter);
}

TEST(FrameOps, RemovingEverySelectedRowTakesRemoveAllPath) {
  FrameList list = listOf(3);
  FrameOpResult result = removeSelectedFrames(list, select({0, 1, 2}, 0));
  EXPECT_EQ(list.count(), 0);
  // The flag is set only when the list ends up empty, as no remaining row then refers to a
  // thumbnail.
  EXPECT_TRUE(result.resetThumbnailCounter);
  EXPECT_TRUE(result.selection.selected.empty());
  EXPECT_EQ(result.selection.focused, -1);
}

TEST(FrameOps, RemoveWithNothingSelectedKeepsAll) {
  FrameList list = listOf(2);
  FrameOpResult result = removeSelectedFrames(list, select({}, 1));
  EXPECT_EQ(list.count(), 2);
  EXPECT_FALSE(result.resetThumbnailCounter);
}

TEST(FrameOps, DefaultNewDelaySkipsTransitionFrames) {
  FrameList list = listOf(2);  // delays 0.1, 0.2
  for (int i = 0; i < 3; ++i) list.append(makeFrameEntry("t", 0.05))->isTransition = 1;
  // The three transition frames come last with 0.05, but the delay is taken from the ordinary
  // frame before them. Without any ordinary frame, the passed value is returned.
  EXPECT_DOUBLE_EQ(defaultNewDelay(list, 0.7), 0.2);

  FrameList onlyTransitions;
  onlyTransitions.append(makeFrameEntry("t", 0.05))->isTransition = 1;
  EXPECT_DOUBLE_EQ(defaultNewDelay(onlyTransitions, 0.7), 0.7);
  EXPECT_DOUBLE_EQ(defaultNewDelay(FrameList{}, 0.7), 0.7);
}
