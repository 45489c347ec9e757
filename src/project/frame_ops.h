// The frame list's editing commands. The selection lives in the view; the
// commands take it as input and hand back the selection the view should show,
// so they run (and are tested) without a window.
#pragma once

#include <vector>

#include "project/frame_list.h"

struct FrameSelection {
  std::vector<int> selected;  // selected rows, ascending
  int focused = -1;           // the focused row, -1 when none
};

struct FrameOpResult {
  FrameSelection selection;            // what the view selects afterwards
  int scrollTo = -1;                   // row to scroll into view (and focus the view), -1 none
  bool resetThumbnailCounter = false;  // the list was emptied: thumbnails start again at 0
};

// With one row selected, that row; with several, the first selected and
// focused row; -1 when none qualifies.
int selectedIndex(const FrameSelection& selection);
// The first row that is both focused and selected; -1 when none.
int focusedSelectedIndex(const FrameSelection& selection);

// The delay of the last frame that is not a transition frame, else the
// default frame delay setting.
double defaultNewDelay(const FrameList& list, double defaultFrameDelaySetting);

// Removes the selected rows; with every row selected, removeAllFrames().
FrameOpResult removeSelectedFrames(FrameList& list, const FrameSelection& selection);
FrameOpResult removeAllFrames(FrameList& list);
// "移除图片1, 3, 5, 7, 9, ...": the frames at even 0-based positions.
FrameOpResult removeOddPositions(FrameList& list, const FrameSelection& selection);
// "移除图片2, 4, 6, 8, 10, ...": the frames at odd 0-based positions.
FrameOpResult removeEvenPositions(FrameList& list, const FrameSelection& selection);

// Moves every selected frame one place left (right); a selection that touches
// the first (last) row moves nothing.
FrameOpResult moveSelectedLeft(FrameList& list, const FrameSelection& selection);
FrameOpResult moveSelectedRight(FrameList& list, const FrameSelection& selection);
