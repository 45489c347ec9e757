/*
 * Checks which buttons and menu entries are usable for a given list, selection and caption switch.
 * The functions under test take plain data and return a struct of flags, so no window is needed.
 * Small builders make the frame lists and selections, and each test compares neighbouring
 * situations to show what flips a flag.
 */
#include "ui/control_states.h"

#include <gtest/gtest.h>

namespace {
// Makes count ordinary frames, then marks the given rows as transitions; these rows must lie below
// count.
FrameList framesWith(int count, std::vector<int> transitions = {}) {
  FrameList list;
  for (int i = 0; i < count; ++i) list.append(makeFrameEntry("/f" + std::to_string(i) + ".png", 0.2));
  for (int row : transitions) list.at(row)->isTransition = 1;
  return list;
}

// Focuses the first selected row, or -1 when nothing is selected.
FrameSelection rows(std::vector<int> selected) {
  FrameSelection selection;
  selection.selected = selected;
  selection.focused = selected.empty() ? -1 : selected.front();
  return selection;
}
}  // namespace

TEST(ControlStates, ToolbarFollowsTheSelection) {
  // Removing needs any selection. Moving left is refused once row 0 is selected, moving right once
  // the last row is: with four frames {0, 2} can only go right, {1, 3} only left, and {1, 2} both
  // ways.
  struct Case {
    int frames;
    std::vector<int> selected;
    bool remove, left, right;
  } cases[] = {
      {0, {}, false, false, false},  {3, {}, false, false, false},
      {1, {0}, true, false, false},  {3, {0}, true, false, true},
      {3, {2}, true, true, false},   {3, {1}, true, true, true},
      {4, {0, 2}, true, false, true}, {4, {1, 3}, true, true, false},
      {4, {1, 2}, true, true, true},
  };
  for (const Case& c : cases) {
    FrameList list = framesWith(c.frames);
    SelectionControlStates states = selectionControlStates(list, rows(c.selected), true);
    // A failure prints frame count and selection size, so 4/2 points to one of the last three
    // cases.
    EXPECT_EQ(states.removeImages, c.remove) << c.frames << "/" << c.selected.size();
    EXPECT_EQ(states.moveLeft, c.left) << c.frames << "/" << c.selected.size();
    EXPECT_EQ(states.moveRight, c.right) << c.frames << "/" << c.selected.size();
  }
  FrameList three = framesWith(3);
  EXPECT_TRUE(selectionControlStates(three, rows({1}), true).captionControls);
  // Same list and selection as above; only the last argument, the caption switch, differs.
  EXPECT_FALSE(selectionControlStates(three, rows({1}), false).captionControls);
}

TEST(ControlStates, AnEmptyListLeavesOnlyAddImagesInTheMenu) {
  FrameList empty;
  // Captions are passed as on, so arrangeCaptions is refused here because of the empty list.
  ListMenuStates states = listMenuStates(empty, rows({}), true);
  EXPECT_TRUE(states.addImages);
  for (bool entry : {states.insertImages, states.removeSelected, states.removeAll, states.selectedDelay,
                     states.allDelay, states.addTransitions, states.removeTransitions,
                     states.transitionDelay, states.ordinaryDelay, states.removeOddEven,
                     states.arrangeCaptions})
    EXPECT_FALSE(entry);
}

TEST(ControlStates, MenuEntriesFollowFramesSelectionTransitionsAndCaptions) {
  FrameList one = framesWith(1);
  ListMenuStates single = listMenuStates(one, rows({0}), false);
  EXPECT_TRUE(single.removeSelected);
  EXPECT_TRUE(single.selectedDelay);
  EXPECT_FALSE(single.addTransitions);  // one frame has nothing to blend into
  EXPECT_FALSE(single.arrangeCaptions);
  EXPECT_FALSE(single.removeOddEven);

  // Row 2 is a transition and nothing is selected, which separates entries that need a selection
  // from those that need only frames.
  FrameList four = framesWith(4, {2});
  ListMenuStates none = listMenuStates(four, rows({}), true);
  EXPECT_FALSE(none.insertImages);
  EXPECT_FALSE(none.removeSelected);
  EXPECT_TRUE(none.removeAll);
  EXPECT_TRUE(none.allDelay);
  EXPECT_TRUE(none.removeOddEven);
  // These three need a transition somewhere in the list, not a selected one.
  EXPECT_TRUE(none.removeTransitions && none.transitionDelay && none.ordinaryDelay);
  EXPECT_TRUE(none.arrangeCaptions);
  ListMenuStates some = listMenuStates(four, rows({1}), true);
  EXPECT_TRUE(some.insertImages && some.addTransitions && some.selectedDelay);

  FrameList plain = framesWith(4);
  // The same four frames without a transition turn the entry off.
  EXPECT_FALSE(listMenuStates(plain, rows({}), true).removeTransitions);
}

// Zero and one are the boundary: the hint shows exactly where the frame commands are off.
TEST(ControlStates, FrameCountCommandsAndTheHint) {
  EXPECT_FALSE(frameCountStates(0).haveFrames);
  EXPECT_TRUE(frameCountStates(0).showEmptyHint);
  EXPECT_TRUE(frameCountStates(1).haveFrames);
  EXPECT_FALSE(frameCountStates(1).showEmptyHint);
}
