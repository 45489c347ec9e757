/*
 * Checks the conversion of a double to an int: the fraction is dropped towards zero, values beyond
 * either end, infinities included, give the nearest limit, and a NaN gives 0.
 */
#include "common/saturate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(SaturatingInt, TruncatesInRangeAndHoldsTheEndsOutside) {
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int expected;
  };
  // 2147483646.5 still truncates in range, while 2147483648.0 is one past INT_MAX and is held
  // there.
  for (const Case& c : {Case{0.0, 0}, Case{2.9, 2}, Case{-2.9, -2}, Case{2147483646.5, 2147483646},
                        Case{2147483648.0, INT_MAX}, Case{1e30, INT_MAX}, Case{infinity, INT_MAX},
                        Case{-2147483649.0, INT_MIN}, Case{-1e30, INT_MIN},
                        Case{-infinity, INT_MIN}, Case{std::nan(""), 0}})
    EXPECT_EQ(saturatingInt(c.value), c.expected) << c.value;
}

}  // namespace
