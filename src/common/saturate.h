// Float-to-int conversions that cannot go wrong: a value outside int's range
// is undefined behaviour in C++, and a delay may hold any float.
#pragma once

#include <climits>

// `value` truncated towards zero, held within INT_MIN..INT_MAX; NaN gives 0.
inline int saturatingInt(double value) {
  if (!(value == value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}
