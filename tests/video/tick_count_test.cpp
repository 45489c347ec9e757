#include "video/tick_count.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "video/mp4_frame_source.h"

namespace {

std::vector<int> countsFor(const std::vector<double>& delays) {
  float carry = 0;
  std::vector<int> counts;
  for (double delay : delays) counts.push_back(repeatCount(delay, carry));
  return counts;
}

struct TickCase {
  const char* name;
  std::vector<double> delays;
  std::vector<int> counts;
};
void PrintTo(const TickCase& c, std::ostream* out) { *out << c.name; }

class RepeatCountTest : public testing::TestWithParam<TickCase> {};

TEST_P(RepeatCountTest, GivesTicksPerFrame) {
  EXPECT_EQ(countsFor(GetParam().delays), GetParam().counts);
}

// Delays are held as floats in the FrameList, so the cases use float values.
const double tenth = 0.1f, fifth = 0.2f;

INSTANTIATE_TEST_SUITE_P(
    Delays, RepeatCountTest,
    testing::Values(
        TickCase{"TenthsAlternateThreeAndTwo", {tenth, tenth, tenth, tenth, tenth, tenth},
                 {3, 2, 3, 2, 3, 2}},
        TickCase{"DefaultDelayIsFiveTicks", {fifth, fifth, fifth}, {5, 5, 5}},
        // Carry -0.5, then -0.75, then -1.5: the 0.01 s frame gets none.
        TickCase{"ShortFramesCarryWhatTheyGetTooMuch", {tenth, 0.03f, 0.01f, tenth},
                 {3, 1, 0, 2}},
        // 0.75 ticks each: every fourth frame gets none, 3 ticks for 0.12 s.
        TickCase{"HundredthsThreeFramesPlayAtTheirLength",
                 {0.03f, 0.03f, 0.03f, 0.03f, 0.03f, 0.03f, 0.03f, 0.03f},
                 {1, 1, 1, 0, 1, 1, 1, 0}},
        // A 30-a-second recording paced at 33 ms: 0.825 ticks a frame.
        TickCase{"ThirtyThreeMillisecondFrames",
                 {0.033, 0.033, 0.033, 0.033, 0.033, 0.033, 0.033, 0.033},
                 {1, 1, 1, 1, 1, 0, 1, 1}},
        // Frames that came unevenly (a slow grab took three intervals).
        TickCase{"UnevenFramesKeepTheirTimes", {0.033, 0.099, 0.033, 0.033, 0.066},
                 {1, 2, 1, 1, 2}},
        // Two half-tick frames after a whole one share one tick.
        TickCase{"ShortFrameAfterWholeTicks", {0.04, 0.02, 0.02, 0.04}, {1, 1, 0, 1}},
        TickCase{"ZeroDelayIsOneTick", {0.0}, {1}},
        // Saturated before the conversion: below zero counts as zero, and a
        // huge delay stops at the largest count.
        TickCase{"NegativeDelayIsOneTickLikeZero", {-1.0, -1e30}, {1, 1}},
        TickCase{"NanDelayIsOneTick", {std::nan("")}, {1}},
        TickCase{"HugeDelaysSaturate", {99999999.0, 1e30, std::numeric_limits<double>::infinity()},
                 {MaxRepeatCount, MaxRepeatCount, MaxRepeatCount}},
        TickCase{"FractionBelowHalfCarriesUp", {0.05f, 0.05f, 0.05f}, {1, 1, 1}},
        TickCase{"ThirtyHundredthsAddUp",
                 {0.13f, 0.13f, 0.13f, 0.13f, 0.13f},  // 3.25 ticks each
                 {3, 3, 3, 4, 3}},
        TickCase{"RecordingAtTenFramesPerSecond",
                 {0.10012, 0.10012, 0.10012, 0.10012, 0.10012}, {3, 3, 2, 3, 2}},
        // Counted by hand from t = delay x 25 in extended precision and its
        // fraction rounded to single precision: 0.06 is 1.4999999999999999 ticks,
        // whose fraction rounds to 0.5 (2 ticks); 0.12 is 2.9999999999999999,
        // whose fraction rounds to 1 (3 ticks, no carry); 0.06f is 1.49999997
        // ticks, a fraction below 0.5 (1 tick). The carry runs through them all:
        // 0, 0, .25, -.25, -.75, -.75, -.5, -.5, -.25, .25, .25, -.25.
        TickCase{"MixedDelaysShareTheCarry",
                 {0.04, 0.04f, 0.05, 0.06, 0.1, 0.12, 0.29f, 1.0, 0.05f, 0.06f, 0.12f, 0.1f},
                 {1, 1, 1, 2, 3, 3, 7, 25, 1, 1, 3, 3}}),
    [](const testing::TestParamInfo<TickCase>& info) { return info.param.name; });

// Over a long run the carry keeps the total within a tick of the display
// time. The single-precision carry drifts by about 1.2e-7 per pair of 0.1f
// frames, so after 20000 frames it sits near -0.999 and the total is one over.
TEST(RepeatCountTest, LongRunsKeepTheTotal) {
  struct Run {
    double delay;
    int frames;
    long long ticks;
  };
  const Run runs[] = {{0.1, 1900, 4750},    {0.1f, 1900, 4750},  {0.1f, 20000, 50001},
                      {0.06f, 1000, 1500},  {0.29f, 1000, 7250}, {0.04, 1000, 1000},
                      {0.13f, 1000, 3250}};
  for (const Run& run : runs) {
    float carry = 0;
    long long ticks = 0;
    for (int i = 0; i < run.frames; ++i) ticks += repeatCount(run.delay, carry);
    EXPECT_EQ(ticks, run.ticks) << run.delay << " x " << run.frames;
    EXPECT_LT(carry, 1.0f);
    EXPECT_GT(carry, -1.0f);
  }
}

TEST(RepeatCountTest, ShortFrameCarriesTheRestOfItsTick) {
  float carry = 0.25f;
  EXPECT_EQ(repeatCount(0.02, carry), 1);
  EXPECT_FLOAT_EQ(carry, -0.25f);
}

// Short frames of any length and order add up to their display time within
// one tick, however unevenly they come.
TEST(RepeatCountTest, ShortFramesKeepTheTotalWithinATick) {
  const double pattern[] = {0.033, 0.034, 0.066, 0.01, 0.02, 0.1, 0.035, 0.21};
  float carry = 0;
  long long ticks = 0;
  double seconds = 0;
  for (int i = 0; i < 18000; ++i) {
    const double delay = pattern[i % 8];
    ticks += repeatCount(delay, carry);
    seconds += delay;
    ASSERT_LT(std::abs(ticks - seconds * TicksPerSecond), 1.0) << i;
  }
}

TEST(RecordingFrameDelayTest, AddsTheSmallAddend) {
  EXPECT_DOUBLE_EQ(recordingFrameDelay(10), 0.10012);
  EXPECT_NEAR(recordingFrameDelay(30), 1.0 / 30 + 0.00012, 1e-12);
}

}  // namespace
