#include "video/tick_count.h"

#include <algorithm>

int repeatCount(double delaySeconds, float& tickCarry) {
  long double ticks = static_cast<long double>(delaySeconds) * TicksPerSecond;
  // Saturate before converting: a negative, huge or NaN delay must not reach
  // an undefined float-to-int conversion.
  if (!(ticks > 0)) ticks = 0;
  if (ticks > MaxRepeatCount) ticks = MaxRepeatCount;
  // No display time at all (or none that is a number) still shows the frame once.
  if (ticks == 0) return 1;
  long long whole = static_cast<long long>(ticks);

  float fraction = static_cast<float>(ticks - whole);
  long long count = whole;
  if (whole == 0) {
    // Shorter than a tick: shown for one, and the rest owed is carried, so
    // that a run of short frames lasts as long as its display times.
    count = 1;
    tickCarry += fraction - 1;
  } else if (fraction >= 0.5f) {
    count = whole + 1;
    tickCarry += fraction - 1;
  } else if (fraction > 0) {
    tickCarry += fraction;
  }

  if (tickCarry >= 0.999f) {
    count += 1;
    tickCarry -= 1;
  } else if (tickCarry <= -0.999f) {
    count -= 1;
    tickCarry += 1;
  }
  return static_cast<int>(std::clamp(count, 0LL, static_cast<long long>(MaxRepeatCount)));
}
