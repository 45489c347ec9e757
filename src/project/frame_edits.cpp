/*
 * Reorders, extends or thins out the frame list. Reversing swaps contents between rows and yoyo
 * appends copies, while thinning takes two stages: distinctFrameRows() or everyNthRow() picks the
 * rows to stay, and keepFrameRows() removes the others and hands their delays on.
 */
#include "project/frame_edits.h"

#include <algorithm>

#include "project/frame_delay.h"

namespace {

// The text is copied by value, so captions of copy and original can be edited apart; both show the
// same thumbnail.
FrameList::EntryPtr copyOf(const FrameEntry& entry) {
  auto copy = makeFrameEntry(entry.sourcePath, entry.delay);
  copy->delayText = entry.delayText;
  *copy->frameText = *entry.frameText;
  copy->isTransition = entry.isTransition;
  copy->thumbnailIndex = entry.thumbnailIndex;
  return copy;
}

}  // namespace

FrameOpResult reverseFrames(FrameList& list, const FrameSelection& selection) {
  std::vector<int> rows;
  for (int row : selection.selected)
    if (row >= 0 && row < list.count()) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  // A row listed twice would be paired wrongly and could pass for two selected rows.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.size() < 2) {
    rows.clear();
    for (int row = 0; row < list.count(); ++row) rows.push_back(row);
  }
  // `j` is one past the upper partner, which keeps it from going below zero. Rows 1, 4, 6 swap 1
  // with 6 and leave 4.
  for (size_t i = 0, j = rows.size(); i + 1 < j; ++i, --j) list.swapContents(rows[i], rows[j - 1]);
  return FrameOpResult{selection, -1, false};
}

int yoyoAddedCount(int count) { return count >= 3 ? count - 2 : 0; }

bool yoyoFrames(FrameList& list) {
  const int count = list.count();
  const int added = yoyoAddedCount(count);
  if (added == 0 || count + added > MaxFrames) return false;
  // Appending does not move the rows still to be read. Four frames add copies of rows 2 and 1.
  for (int row = count - 2; row >= 1; --row) list.append(copyOf(*list.at(row)));
  return true;
}

std::vector<int> distinctFrameRows(int count, double threshold,
                                   const FrameDifference& difference) {
  std::vector<int> kept;
  // Comparing with the last kept row, not the neighbour, lets slow drift add up: at distances
  // 0.04, 0.08, 0.12 from row 0 and threshold 0.1, row 3 is kept.
  for (int row = 0; row < count; ++row)
    if (kept.empty() || difference(kept.back(), row) >= threshold) kept.push_back(row);
  return kept;
}

std::vector<int> everyNthRow(int count, int n) {
  std::vector<int> kept;
  // A step of 0 would never end the loop.
  if (n < 1) n = 1;
  for (int row = 0; row < count; row += n) kept.push_back(row);
  return kept;
}

// `kept` must be ascending, distinct and in range, because delays[i] ends up on the i-th remaining
// row.
FrameOpResult keepFrameRows(FrameList& list, const std::vector<int>& kept) {
  FrameOpResult result;
  const int count = list.count();
  if (kept.empty() || static_cast<int>(kept.size()) == count) return result;
  // Each kept frame takes the delays of the dropped frames up to the next
  // kept one, summed in order as the animation's length sums them.
  std::vector<float> delays(kept.size(), 0.0f);
  // Delays 0.1, 0.2, 0.3, 0.4 with rows 0 and 2 kept become 0.3 and 0.7.
  size_t owner = 0;
  for (int row = 0; row < count; ++row) {
    while (owner + 1 < kept.size() && kept[owner + 1] <= row) ++owner;
    delays[owner] += static_cast<float>(list.at(row)->delay);
  }
  std::vector<bool> keep(static_cast<size_t>(count), false);
  for (int row : kept)
    if (row >= 0 && row < count) keep[static_cast<size_t>(row)] = true;
  // Removing from the end keeps the lower row numbers valid.
  for (int row = count - 1; row >= 0; --row)
    if (!keep[static_cast<size_t>(row)]) list.removeAt(row);
  for (int row = 0; row < list.count(); ++row) setDelay(list, row, delays[static_cast<size_t>(row)]);
  return result;
}
