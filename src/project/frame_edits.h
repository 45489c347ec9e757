// The "编辑" sub-menu's commands on the frame list: reverse, yoyo, remove
// repeated frames and keep every n-th frame. Like the other frame commands
// they take the selection and hand back the one the view shows afterwards.
#pragma once

#include <functional>
#include <vector>

#include "project/frame_list.h"
#include "project/frame_ops.h"

// Reverses the order of the selected frames among their rows (with fewer
// than two selected, of every frame); the selected rows stay selected.
FrameOpResult reverseFrames(FrameList& list, const FrameSelection& selection);

// Appends the frames in reverse order without repeating the last and the
// first (1 2 3 4 gives 1 2 3 4 3 2), so that the animation plays forth and
// back in a loop. Gives false, changing nothing, when the list would go past
// MaxFrames (or has fewer than three frames).
bool yoyoFrames(FrameList& list);
// How many frames yoyoFrames() adds to a list of `count`.
int yoyoAddedCount(int count);

// How far the pictures of two rows are apart, 0..1.
using FrameDifference = std::function<double(int rowA, int rowB)>;

// The rows that stay when every frame that differs from the last kept one by
// less than `threshold` is merged into it (ascending; row 0 always stays).
std::vector<int> distinctFrameRows(int count, double threshold, const FrameDifference& difference);
// Keeps only `kept` (ascending rows): each dropped frame's delay goes to the
// kept frame before it (a dropped first frame's to the first kept one), so
// the animation's length stays. The selection is emptied.
FrameOpResult keepFrameRows(FrameList& list, const std::vector<int>& kept);
// Rows 0, n, 2n, ...: the rows "降低帧率" keeps with every `n`-th frame.
std::vector<int> everyNthRow(int count, int n);
