// A frame lasts a whole number of 1/25-second ticks in the video. The
// rounding error is carried from frame to frame so that display times are
// kept to the nearest tick on average.
#pragma once

inline constexpr int TicksPerSecond = 25;

// How many ticks a frame of `delaySeconds` is written for (below 1: not at
// all), updating the carry. A frame shorter than one tick lasts one and
// carries what it got too much, so that a later short frame may get none; a
// frame of no display time lasts one and carries nothing.
// Saturates at MaxRepeatCount ticks; a negative or NaN delay counts as 0.
inline constexpr int MaxRepeatCount = 1 << 30;
int repeatCount(double delaySeconds, float& tickCarry);
