// Frame delays: setting and adjusting them for a scope of frames, the delay
// input rule and the total animation length.
#pragma once

#include <string>
#include <vector>

#include "project/frame_list.h"
#include "project/frame_ops.h"

enum class DelayScope {
  FocusedRow = 0,        // the row that is both focused and selected
  SelectedRows = 1,      // every selected row
  AllFrames = 2,
  TransitionFrames = 3,  // isTransition = 1
  OrdinaryFrames = 4,    // isTransition = 0
};

// The frames a delay command works on: the scope and the list control's
// selection.
struct DelayTarget {
  DelayScope scope = DelayScope::FocusedRow;
  FrameSelection selection;
};

// Stores the value (held as a float) and rebuilds the row label.
void setDelay(FrameList& frames, int index, float seconds);

// Both apply to the frames of the scope, then show the animation length.
// In scope 0 with no focused selected row they do nothing at all and give
// false.
bool setDelayForScope(FrameList& frames, const DelayTarget& target, float seconds);
// New delay = step + old, as a float, and 0 below 0; no upper bound.
bool adjustDelayForScope(FrameList& frames, const DelayTarget& target, float step);

// The "设置帧延迟" input rule: the edit's text (at most 5 characters are
// taken) gives a value or the message to show.
struct DelayInput {
  bool accepted = false;
  float seconds = 0;
  std::string message;  // shown with the title "提示" when refused
};
DelayInput parseDelayInput(const std::string& editText);

// "动画长度: ..." for status bar part 2.
std::string animationLengthText(const FrameList& frames);
// The same text for `frameCount` frames whose delays, summed in order in
// single precision, give `totalSeconds` (a view that keeps its own copy of
// the delays shows the length without reading the FrameList).
std::string animationLengthText(int frameCount, float totalSeconds);
// Writes that text into status bar part 2.
void showAnimationLength(const FrameList& frames);
