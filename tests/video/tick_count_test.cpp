#include "video/tick_count.h"

#include <gtest/gtest.h>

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
        TickCase{"ShortFramesAreOneTickAndKeepTheCarry", {tenth, 0.03f, 0.01f, tenth},
                 {3, 1, 1, 2}},
        TickCase{"ZeroDelayIsOneTick", {0.0}, {1}},
        TickCase{"NegativeDelayIsNotWritten", {-1.0}, {-25}},
        TickCase{"FractionBelowHalfCarriesUp", {0.05f, 0.05f, 0.05f}, {1, 1, 1}},
        TickCase{"ThirtyHundredthsAddUp",
                 {0.13f, 0.13f, 0.13f, 0.13f, 0.13f},  // 3.25 ticks each
                 {3, 3, 3, 4, 3}},
        TickCase{"RecordingAtTenFramesPerSecond",
                 {0.10012, 0.10012, 0.10012, 0.10012, 0.10012}, {3, 3, 2, 3, 2}}),
    [](const testing::TestParamInfo<TickCase>& info) { return info.param.name; });

TEST(RepeatCountTest, ShortFrameLeavesCarryUnchanged) {
  float carry = 0.25f;
  EXPECT_EQ(repeatCount(0.039, carry), 1);
  EXPECT_FLOAT_EQ(carry, 0.25f);
}

TEST(RecordingFrameDelayTest, AddsTheSmallAddend) {
  EXPECT_DOUBLE_EQ(recordingFrameDelay(10), 0.10012);
  EXPECT_NEAR(recordingFrameDelay(30), 1.0 / 30 + 0.00012, 1e-12);
}

}  // namespace
