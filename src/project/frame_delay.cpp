/*
 * Turns a delay command into changes of single frames. rowsOf() resolves the target's scope to row
 * numbers, setDelay() writes value and label for each row and notifies the list's observer, and
 * the status bar's total is refreshed once at the end. The dialog's text is checked separately by
 * parseDelayInput(), and the length text is built from a single-precision sum.
 */
#include "project/frame_delay.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "common/saturate.h"
#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"

namespace {
// The rows of the scope, in the order the commands walk them.
std::vector<int> rowsOf(const FrameList& frames, const DelayTarget& target) {
  std::vector<int> rows;
  switch (target.scope) {
    case DelayScope::FocusedRow: {
      int row = focusedSelectedIndex(target.selection);
      if (frames.at(row)) rows.push_back(row);
      break;
    }
    case DelayScope::SelectedRows:
      // Walking the list's rows instead of the selection drops rows that do not exist and takes
      // repeated ones once: {5, 2, 2} in a list of four gives just row 2.
      for (int row = frames.count() - 1; row >= 0; --row)
        for (int selected : target.selection.selected)
          if (selected == row) {
            rows.push_back(row);
            break;
          }
      break;
    case DelayScope::AllFrames:
      for (int row = frames.count() - 1; row >= 0; --row) rows.push_back(row);
      break;
    case DelayScope::TransitionFrames:
    case DelayScope::OrdinaryFrames: {
      int wanted = target.scope == DelayScope::TransitionFrames ? 1 : 0;
      for (int row = 0; row < frames.count(); ++row)
        if ((frames.at(row)->isTransition != 0) == (wanted != 0)) rows.push_back(row);
      break;
    }
  }
  return rows;
}

// Only a missing focused row counts as failure. Other scopes that match no frame still succeed and
// refresh the length.
bool noFocusedRow(const FrameList& frames, const DelayTarget& target) {
  return target.scope == DelayScope::FocusedRow &&
         !frames.at(focusedSelectedIndex(target.selection));
}

}  // namespace

void setDelay(FrameList& frames, int index, float seconds) {
  FrameEntry* entry = frames.at(index);
  if (!entry) return;
  entry->delay = seconds;
  entry->delayText = formatDelayText(seconds);
  frames.notifyChanged(index, index);
}

bool setDelayForScope(FrameList& frames, const DelayTarget& target, float seconds) {
  if (noFocusedRow(frames, target)) return false;
  for (int row : rowsOf(frames, target)) setDelay(frames, row, seconds);
  showAnimationLength(frames);
  return true;
}

bool adjustDelayForScope(FrameList& frames, const DelayTarget& target, float step) {
  if (noFocusedRow(frames, target)) return false;
  for (int row : rowsOf(frames, target)) {
    // Added in double, then rounded to float. A delay of 0.05 with a step of -0.1 gives -0.05,
    // which is stored as 0.
    float adjusted = static_cast<float>(step + frames.at(row)->delay);
    setDelay(frames, row, adjusted < 0 ? 0.0f : adjusted);
  }
  showAnimationLength(frames);
  return true;
}

DelayInput parseDelayInput(const std::string& editText) {
  DelayInput input;
  // The cut to five bytes comes before trimming, so leading blanks use up the allowance. "60.005"
  // is read as "60.00" and accepted.
  std::string text = trim(editText.substr(0, 5));
  if (text.empty()) {
    input.message = tx("请输入延迟，单位：秒");
    return input;
  }
  // Text that is no number becomes -1, which lies outside the accepted range of 0 to 60, both ends
  // included.
  float value = isDecimalNumberText(text) ? std::strtof(text.c_str(), nullptr) : -1.0f;
  if (!isDecimalNumberText(text) || value < 0 || value > 60) {
    input.message = tx("要求 0.00 和 60.00 之间的数");
    return input;
  }
  input.accepted = true;
  // "-0" passes the rule; adding 0 keeps it from showing as "-0秒".
  input.seconds = value + 0.0f;
  return input;
}

std::string animationLengthText(const FrameList& frames) {
  // Summed in single precision and truncated, so 2.1 s shows as 02.099.
  float total = 0;
  for (const auto& entry : frames) total += static_cast<float>(entry->delay);
  return animationLengthText(frames.count(), total);
}

std::string animationLengthText(int frameCount, float total) {
  if (frameCount <= 0) return tx("动画长度: 00:00:00.0");
  // The fraction is what remains after the whole seconds, in thousandths. The clamp keeps it to
  // three digits and turns a negative remainder into 0.
  int whole = saturatingInt(total);
  // Beyond int's range the whole seconds stop at its end and the rest is no
  // fraction of a second.
  int ms = whole == INT_MAX
               ? 0
               : std::clamp(saturatingInt((total - static_cast<float>(whole)) * 1000.0f), 0, 999);
  // Hours appear only from 3600 s on: 125.25 gives 00:02:05.250, and 3725.5 gives 01:02:05.500
  // (3725 / 3600 = 1, 62 % 60 = 2, 3725 % 60 = 5).
  std::string length;
  if (whole < 60)
    length = format("00:00:%02d.%03d", whole, ms);
  else if (whole < 3600)
    length = format("00:%02d:%02d.%03d", whole / 60, whole - 60 * (whole / 60), ms);
  else
    length = format("%02d:%02d:%02d.%03d", whole / 3600, (whole / 60) % 60, whole % 60, ms);
  return format(tx("动画长度: %s"), length.c_str());
}

void showAnimationLength(const FrameList& frames) { setStatusPart(2, animationLengthText(frames)); }
