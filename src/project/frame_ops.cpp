/*
 * Carries out the remove and move commands on the frame list and works out which rows the view
 * should select afterwards. A selection is first turned into one flag per row, so the commands can
 * look rows up by number. The partial removals mark doomed rows and share one routine that deletes
 * them and renumbers what is left, while the moves swap the contents of neighbouring entries and
 * shift the flags along with them. Nothing is kept between calls: the list is changed in place and
 * the new selection travels back in the result.
 */
#include "project/frame_ops.h"

#include <algorithm>

namespace {

// The selection as one flag per row; rows outside the list are dropped.
std::vector<bool> selectionMask(const FrameSelection& selection, int count) {
  // Flags also absorb duplicates and any order of the input: rows 4, 1, 4 mark just 1 and 4.
  std::vector<bool> mask(static_cast<size_t>(std::max(count, 0)), false);
  for (int row : selection.selected)
    if (row >= 0 && row < count) mask[static_cast<size_t>(row)] = true;
  return mask;
}

FrameSelection selectionFromMask(const std::vector<bool>& mask, int focused) {
  FrameSelection selection;
  for (size_t row = 0; row < mask.size(); ++row)
    if (mask[row]) selection.selected.push_back(static_cast<int>(row));
  selection.focused = focused;
  return selection;
}

// Removes the rows marked in `doomed`, last to first so that the indices of
// the rows still to go stay valid, and carries the surviving selection and
// focus over to their new row numbers.
FrameOpResult removeRows(FrameList& list, const std::vector<bool>& doomed,
                         const FrameSelection& selection) {
  const int count = list.count();
  std::vector<bool> selected = selectionMask(selection, count);
  for (int row = count - 1; row >= 0; --row)
    if (doomed[static_cast<size_t>(row)]) list.removeAt(row);

  // With five rows and rows 1 and 3 doomed, old rows 0, 2 and 4 become 0, 1 and 2. A removed row
  // gets no new number, so it drops out of the selection, and a removed focus stays at the default
  // of -1.
  FrameOpResult result;
  int newRow = 0;
  for (int row = 0; row < count; ++row) {
    if (doomed[static_cast<size_t>(row)]) continue;
    if (selected[static_cast<size_t>(row)]) result.selection.selected.push_back(newRow);
    if (row == selection.focused) result.selection.focused = newRow;
    ++newRow;
  }
  return result;
}

FrameOpResult removeByParity(FrameList& list, const FrameSelection& selection, int parity) {
  std::vector<bool> doomed(static_cast<size_t>(list.count()), false);
  for (int row = 0; row < list.count(); ++row) doomed[static_cast<size_t>(row)] = row % 2 == parity;
  return removeRows(list, doomed, selection);
}

}  // namespace

int focusedSelectedIndex(const FrameSelection& selection) {
  if (selection.focused < 0) return -1;
  const auto& rows = selection.selected;
  return std::find(rows.begin(), rows.end(), selection.focused) != rows.end() ? selection.focused
                                                                              : -1;
}

// A single selected row wins without regard to the focus. With rows 2, 5 and 7 selected, focus 5
// gives 5 and focus 3 gives -1.
int selectedIndex(const FrameSelection& selection) {
  if (selection.selected.size() == 1) return selection.selected.front();
  return focusedSelectedIndex(selection);
}

double defaultNewDelay(const FrameList& list, double defaultFrameDelaySetting) {
  // The search runs from the end, so transition frames at the tail are stepped over. The setting
  // is used when the list is empty or holds transition frames only.
  for (int row = list.count() - 1; row >= 0; --row) {
    const FrameEntry* entry = list.at(row);
    if (entry->isTransition == 0) return entry->delay;
  }
  return defaultFrameDelaySetting;
}

FrameOpResult removeAllFrames(FrameList& list) {
  list.clear();
  FrameOpResult result;
  result.resetThumbnailCounter = true;
  return result;
}

FrameOpResult removeSelectedFrames(FrameList& list, const FrameSelection& selection) {
  std::vector<bool> doomed = selectionMask(selection, list.count());
  // Counting the flags rather than the selection's entries keeps a repeated or outside row from
  // making a partial selection look like the whole list.
  const auto selectedCount = std::count(doomed.begin(), doomed.end(), true);
  if (selectedCount == 0) return FrameOpResult{selection, -1, false};
  if (selectedCount == list.count()) return removeAllFrames(list);
  return removeRows(list, doomed, selection);
}

FrameOpResult removeOddPositions(FrameList& list, const FrameSelection& selection) {
  return removeByParity(list, selection, 0);
}

FrameOpResult removeEvenPositions(FrameList& list, const FrameSelection& selection) {
  return removeByParity(list, selection, 1);
}

FrameOpResult moveSelectedLeft(FrameList& list, const FrameSelection& selection) {
  const int count = list.count();
  std::vector<bool> moved = selectionMask(selection, count);
  FrameOpResult result{selection, -1, false};
  int focused = selection.focused;
  // Walking forwards, each moved frame lands on a row already passed, so a
  // block of selected rows moves left by one as a whole.
  for (int k = 0; k < count; ++k) {
    if (!moved[static_cast<size_t>(k)]) continue;
    // k is 0 only on the first pass, so this break comes before any swap and no frame has moved
    // yet.
    if (k == 0) break;  // the selection touches the first row: the walk ends here
    list.swapContents(k - 1, k);
    moved[static_cast<size_t>(k)] = false;
    moved[static_cast<size_t>(k - 1)] = true;
    // The focus follows the last frame moved, while scrollTo keeps the first: rows 2 and 3 go to 1
    // and 2, scrollTo is 1 and the focus ends at 2.
    focused = k - 1;
    if (result.scrollTo < 0) result.scrollTo = k - 1;
  }
  result.selection = selectionFromMask(moved, focused);
  return result;
}

FrameOpResult moveSelectedRight(FrameList& list, const FrameSelection& selection) {
  const int count = list.count();
  std::vector<bool> moved = selectionMask(selection, count);
  FrameOpResult result{selection, -1, false};
  int focused = selection.focused;
  // The walk has to run backwards here. Going forwards, a frame moved from k to k + 1 would be met
  // again on the next step and carried on down the list.
  for (int k = count - 1; k >= 0; --k) {
    if (!moved[static_cast<size_t>(k)]) continue;
    if (k == count - 1) break;  // the selection touches the last row
    list.swapContents(k, k + 1);
    moved[static_cast<size_t>(k)] = false;
    moved[static_cast<size_t>(k + 1)] = true;
    focused = k + 1;
    if (result.scrollTo < 0) result.scrollTo = k + 1;
  }
  result.selection = selectionFromMask(moved, focused);
  return result;
}
