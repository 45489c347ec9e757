/*
 * Computes one side of a picture from the other through the float ratio width / height.
 */
#include "common/proportion.h"

#include <cmath>

namespace {
// Half rounds down, as the dialogs always have; never below 1.
int lockedSide(float value) {
  // Catches the infinity or NaN that a zero video side leads to.
  if (!std::isfinite(value) || value < 0) return 1;
  int whole = static_cast<int>(value);
  // 1920x1080 at width 101 gives 56.81, so 57; 56.5 stays 56.
  if (value - static_cast<float>(whole) > 0.5f) ++whole;
  return whole == 0 ? 1 : whole;
}

float aspectRatio(int videoWidth, int videoHeight) {
  return static_cast<float>(videoWidth) / static_cast<float>(videoHeight);
}
}  // namespace

int heightForWidth(int videoWidth, int videoHeight, int width) {
  return lockedSide(static_cast<float>(width) / aspectRatio(videoWidth, videoHeight));
}

int widthForHeight(int videoWidth, int videoHeight, int height) {
  return lockedSide(static_cast<float>(height) * aspectRatio(videoWidth, videoHeight));
}
