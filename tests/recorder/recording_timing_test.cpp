// Each recorded frame is shown as long as it lasted on screen: on the
// capture's pace, with the GIF's centiseconds rounded on the running total.
#include "recorder/recording_timing.h"

#include <gtest/gtest.h>

#include <numeric>
#include <ostream>

#include "recorder/capture_engine.h"

namespace {

Recording timed(int rate, const std::vector<double>& captureMs) {
  Recording recording;
  recording.framesPerSecond = rate;
  recording.frames.assign(captureMs.size(), EncodedImage{1});
  recording.captureMs = captureMs;
  return recording;
}

struct TimingCase {
  const char* name;
  int rate;
  std::vector<double> captureMs;  // empty: frames without times
  int frames;
  std::vector<long long> slots;
  std::vector<int> gifDelays;
  long long lengthMs;
};
void PrintTo(const TimingCase& c, std::ostream* out) { *out << c.name; }

class RecordingTimingTest : public testing::TestWithParam<TimingCase> {};

TEST_P(RecordingTimingTest, FramesKeepTheirTimes) {
  const TimingCase& c = GetParam();
  Recording recording = timed(c.rate, c.captureMs);
  if (c.captureMs.empty()) recording.frames.assign(static_cast<size_t>(c.frames), EncodedImage{1});
  EXPECT_EQ(frameSlots(recording), c.slots);
  EXPECT_EQ(recordedGifDelays(recording), c.gifDelays);
  EXPECT_EQ(recordingLengthMs(recording), c.lengthMs);
  const std::vector<double> delays = recordedFrameDelays(recording);
  EXPECT_NEAR(std::accumulate(delays.begin(), delays.end(), 0.0), c.lengthMs / 1000.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, RecordingTimingTest,
    testing::Values(
        // A grab a few milliseconds off its time keeps its place: 10 each.
        TimingCase{"TenPerSecondStaysTen", 10, {0, 103, 198, 301, 400}, 5, {0, 1, 2, 3, 4},
                   {10, 10, 10, 10, 10}, 500},
        // 33 ms a frame: 3.3 cs each, rounded on the total.
        TimingCase{"ThirtyPerSecondRoundsOnTheTotal", 30,
                   {0, 33, 66, 99, 132, 165, 198, 231, 264, 297}, 10,
                   {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {3, 4, 3, 3, 4, 3, 3, 3, 4, 3}, 330},
        // 142 ms: 14, 14, 15, ... where rounding frame by frame gave 14 each.
        TimingCase{"SevenPerSecond", 7, {0, 142, 284, 426, 568}, 5, {0, 1, 2, 3, 4},
                   {14, 14, 15, 14, 14}, 710},
        // A slow grab: the next came three intervals on; it is shown that long.
        TimingCase{"LateGrabKeepsItsWait", 30, {0, 33, 140, 166, 199}, 5, {0, 1, 4, 5, 6},
                   {3, 10, 4, 3, 3}, 231},
        // Two grabs that round to one slot still follow each other.
        TimingCase{"CrowdedGrabsStayInOrder", 10, {0, 140, 149, 300}, 4, {0, 1, 2, 3},
                   {10, 10, 10, 10}, 400},
        TimingCase{"WithoutTimesOneIntervalApart", 15, {}, 4, {0, 1, 2, 3}, {7, 6, 7, 6}, 264}),
    [](const testing::TestParamInfo<TimingCase>& info) { return info.param.name; });

// Over a whole minute of unevenly late grabs the GIF's delays add up to the
// recording's length within one centisecond.
TEST(RecordingTimingTest, GifDelaysAddUpToTheLength) {
  for (int rate : {30, 15, 7}) {
    std::vector<double> captureMs;
    const int interval = captureInterval(rate);
    long long slot = 0;
    for (int i = 0; i < frameLimit(rate) / 2; ++i) {
      captureMs.push_back(slot * interval + (i % 3));
      slot += 1 + (i % 7 == 3 ? 2 : 0) + (i % 11 == 5 ? 1 : 0);
    }
    const Recording recording = timed(rate, captureMs);
    const std::vector<int> delays = recordedGifDelays(recording);
    const long long sum = std::accumulate(delays.begin(), delays.end(), 0LL);
    EXPECT_LE(std::abs(sum * 10 - recordingLengthMs(recording)), 10) << rate;
    EXPECT_GT(recordingLengthMs(recording), static_cast<long long>(captureMs.back())) << rate;
  }
}

TEST(CapturePacing, NextSlotNeverBurstsAfterALateGrab) {
  struct Case {
    long long last;
    double ms;
    long long next;
  };
  const Case cases[] = {{0, 5, 1}, {0, 40, 1}, {0, 50, 2}, {4, 140, 5}, {4, 300, 9}, {9, 0, 10}};
  for (const Case& c : cases) EXPECT_EQ(nextCaptureSlot(c.last, c.ms, 33), c.next) << c.ms;
}

TEST(CapturePacing, EncodingLabel) {
  EXPECT_EQ(encodingText(12, 300), "编码中 12 / 300");
}

}  // namespace
