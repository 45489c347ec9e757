/*
 * Works out the recorder window's geometry and reads its number fields as plain arithmetic, with
 * no window calls, so callers pass sizes in and apply the results themselves. The width against
 * WideThreshold decides whether the bar takes rows from the client, and most of the rest follows
 * from that. Only layoutForSize carries anything between calls, in the LayoutState its caller
 * keeps.
 */
#include "recorder/recorder_layout.h"

#include <algorithm>

namespace {

bool digitsOnly(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The digits' value, held at `cap` so that a long text cannot overflow.
int digitsValue(const std::string& text, int cap) {
  long long value = 0;
  // Holding at cap + 1 rather than cap lets callers tell "too large" from "exactly the cap": with
  // cap 30, "450" goes 4, 31, 31. The text must have passed digitsOnly first.
  for (char c : text) value = std::min<long long>(value * 10 + (c - '0'), cap + 1LL);
  return static_cast<int>(value);
}

// The bar's rows do not count, so the bar may hang below the screen: y 800 and height 327 end at
// 1100 with the bar inside.
int captureBottom(const Rect& client, bool toolWindowShown) {
  return client.y + (toolWindowShown ? client.height : client.height - BarHeight);
}

}  // namespace

bool isWideLayout(int clientWidth) { return clientWidth >= WideThreshold; }

int captureHeight(int clientWidth, int clientHeight) {
  return isWideLayout(clientWidth) ? clientHeight - BarHeight : clientHeight;
}

Rect ringedCaptureArea(int clientWidth, int clientHeight, int ring) {
  return {ring, ring, std::max(clientWidth - 2 * ring, 0),
          std::max(captureHeight(clientWidth, clientHeight) - 2 * ring, 0)};
}

int clientWidthForRingedArea(int areaWidth, int ring) { return areaWidth + 2 * ring; }

// `clientWidth` must already include the ring, since it decides whether the bar's rows are added.
// With ring 2, an area of 436 x 232 needs width 440, which is wide, and so height 232 + 4 + 27 =
// 263.
int clientHeightForRingedArea(int clientWidth, int areaHeight, int ring) {
  return areaHeight + 2 * ring + (isWideLayout(clientWidth) ? BarHeight : 0);
}

int minimumClientHeight(bool toolWindowShown) {
  return toolWindowShown ? MinCaptureHeight : MinCaptureHeight + BarHeight;
}

BarPlacement barPlacement(int clientWidth, int clientHeight) {
  BarPlacement placement;
  placement.wide = isWideLayout(clientWidth);
  if (placement.wide) {
    // Anchored to the right edge: at width 440 the label spans 245 to 297, record starts at 297
    // and stop ends at 437.
    placement.elapsed = {245, 7, clientWidth - 388, 19};
    placement.record = {clientWidth - 143, 3, 68, 21};
    placement.stop = {clientWidth - 71, 3, 68, 21};
    placement.bar = {0, clientHeight - BarHeight, clientWidth, BarHeight};
  } else {
    placement.elapsed = {245, 7, 55, 21};
    placement.record = {300, 3, 68, 21};
    placement.stop = {372, 3, 68, 21};
    placement.bar = {0, 0, ToolWindowWidth, BarHeight};
  }
  return placement;
}

Rect encodingLabelPlace(const BarPlacement& placement) {
  Rect place = placement.elapsed;
  place.width = placement.stop.right() - place.x;
  return place;
}

// Acts only when the width crosses the threshold; further calls on the same side just place the
// bar. Going from 440 x 263 to width 439 shrinks the height to 236, the capture height it had
// before.
LayoutStep layoutForSize(int clientWidth, int clientHeight, bool maximized, LayoutState& state) {
  LayoutStep step;
  if (!isWideLayout(clientWidth)) {
    if (!state.toolWindowShown) {
      // The bar's rows become capture area: shrink so that the capture
      // height stays, unless the window only just turned wide while maximised.
      if (state.skipNextShrink)
        state.skipNextShrink = false;
      else
        step.heightChange = -BarHeight;
      step.showToolWindow = true;
      state.toolWindowShown = true;
    }
  } else if (state.toolWindowShown) {
    step.hideToolWindow = true;
    state.toolWindowShown = false;
    // A maximised window does not grow here, so the next narrow layout must not take off rows that
    // were never added.
    if (maximized)
      state.skipNextShrink = true;
    else
      step.heightChange = BarHeight;
  }
  // Uses the height after the change, so the bar's place fits the window once the caller has
  // resized it.
  step.placement = barPlacement(clientWidth, clientHeight + step.heightChange);
  return step;
}

DisplayScaling measureScaling(int physicalWidth, int physicalHeight, int logicalWidth,
                              int logicalHeight) {
  DisplayScaling scaling;
  if (logicalWidth <= 0 || logicalHeight <= 0) return scaling;
  if (physicalWidth == logicalWidth && physicalHeight == logicalHeight) return scaling;
  scaling.on = true;
  scaling.sx = static_cast<float>(physicalWidth) / static_cast<float>(logicalWidth);
  scaling.sy = static_cast<float>(physicalHeight) / static_cast<float>(logicalHeight);
  return scaling;
}

CaptureArea captureArea(int originX, int originY, int clientWidth, int clientHeight,
                        const DisplayScaling& scaling) {
  const int height = captureHeight(clientWidth, clientHeight);
  if (!scaling.on) return {originX, originY, clientWidth, height};
  CaptureArea area;
  // One logical pixel comes off before scaling and the cast truncates: origin 100, width 441 and
  // factor 1.5 give x 151 and width 660.
  area.width = static_cast<int>(static_cast<float>(originX > 0 ? clientWidth - 1 : clientWidth) *
                                scaling.sx);
  area.height =
      static_cast<int>(static_cast<float>(originY > 0 ? height - 1 : height) * scaling.sy);
  area.x = static_cast<int>(static_cast<float>(originX > 0 ? originX + 1 : originX) * scaling.sx);
  area.y = static_cast<int>(static_cast<float>(originY > 0 ? originY + 1 : originY) * scaling.sy);
  return area;
}

// Repeats captureArea's subtraction and truncation, so that the field agrees with the grabbed
// size.
int shownSize(int size, bool originBeyondEdge, float factor, bool scalingOn) {
  if (!scalingOn) return size;
  return static_cast<int>(static_cast<float>(originBeyondEdge ? size - 1 : size) * factor);
}

Rect constrainMove(const Rect& client, bool toolWindowShown, int screenWidth, int screenHeight) {
  Rect placed = client;
  if (placed.x < 0) placed.x = 0;
  if (placed.right() > screenWidth) placed.x = screenWidth - placed.width;
  // Only the position changes, so a tall window is pushed up, even to a negative y.
  const int bottom = captureBottom(placed, toolWindowShown);
  if (bottom > screenHeight) placed.y -= bottom - screenHeight;
  return placed;
}

std::optional<Rect> arrowKeyStep(ArrowKey key, bool ctrl, const Rect& client,
                                 bool toolWindowShown, int screenWidth, int screenHeight) {
  Rect next = client;
  const bool atBottom = captureBottom(client, toolWindowShown) >= screenHeight;
  const bool atRight = client.right() >= screenWidth;
  switch (key) {
    case ArrowKey::Left:
      if (ctrl ? client.width <= MinCaptureWidth : client.x <= 0) return std::nullopt;
      ctrl ? --next.width : --next.x;
      break;
    case ArrowKey::Right:
      if (atRight) return std::nullopt;
      ctrl ? ++next.width : ++next.x;
      break;
    case ArrowKey::Up:
      // With the bar inside, height 60 may still step to 59, and 59 is refused.
      if (ctrl ? client.height < minimumClientHeight(toolWindowShown) + 1 : client.y <= 0)
        return std::nullopt;
      ctrl ? --next.height : --next.y;
      break;
    case ArrowKey::Down:
      if (atBottom) return std::nullopt;
      ctrl ? ++next.height : ++next.y;
      break;
  }
  return next;
}

std::string committedRateText(const std::string& text, const std::string& remembered) {
  if (text == remembered) return text;
  if (!digitsOnly(text)) return remembered;
  const int value = digitsValue(text, MaxRate);
  if (value == 0) return remembered;
  // "45" arrives here as 31 and becomes "30", while "07" is kept as typed.
  if (value > MaxRate) return "30";
  return text;
}

SizeCommit commitSizeText(const std::string& text, const std::string& remembered, int minimum,
                          int limit) {
  SizeCommit commit;
  commit.text = remembered;
  // After a commit the caller remembers `commit.text`, so losing the focus after Enter does not
  // resize again.
  if (text == remembered || !digitsOnly(text)) return commit;
  int value = digitsValue(text, 1000000);
  if (value < minimum)
    value = minimum;
  else if (value > limit)
    value = limit;
  commit.resize = true;
  commit.value = value;
  // Rewritten from the number, which drops leading zeros: "0640" shows as "640".
  commit.text = std::to_string(value);
  return commit;
}

// May read a field still being edited, so it needs no remembered text: empty and "0" give 1, "45"
// gives 30.
int rateFromText(const std::string& text) {
  if (!digitsOnly(text)) return 1;
  return std::clamp(digitsValue(text, MaxRate), 1, MaxRate);
}
