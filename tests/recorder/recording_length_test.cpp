// A recording saved as GIF and MP4 plays as long as it was recorded, at
// every rate and when grabs or their encoding are slowed down on purpose; a
// stop while grabs still wait for their encoding shows the count and keeps
// every frame.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <numeric>
#include <thread>

#include "recorder/capture_engine.h"
#include "recorder/colour_window.h"
#include "recorder/recording_save.h"
#include "recorder/recording_timing.h"
#include "support/recording_services.h"
#include "video/mp4_encode.h"
#include "video/mp4_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Slowdown {
  int grabEvery = 0;  // every n-th grab takes `grabMs` longer
  int grabMs = 0;
  int encodeMs = 0;   // every encoding takes this much longer
};

struct Recorded {
  Recording recording;
  double wallMs = 0;  // from the first grab to the end of the last frame's interval
  double clockSlackMs = 0;  // how far the test's clock may be off the grabs' times
  std::vector<std::string> encodingLabels;
};

Recorded recordFor(int rate, int ms, const Slowdown& slow) {
  Recorded out;
  RecorderState state{0};
  std::mutex mutex;
  Clock::time_point first, last;
  CaptureJob job;
  job.recording = &out.recording;
  job.state = &state;
  job.area = {100, 100, 160, 120};
  job.framesPerSecond = rate;
  job.frameCaptured = [&](int frames) {
    const Clock::time_point now = Clock::now();
    if (frames == 1) first = now;
    last = now;
    if (slow.grabEvery > 0 && frames % slow.grabEvery == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(slow.grabMs));
  };
  if (slow.encodeMs > 0)
    job.encodingFrame = [&slow](int) {
      std::this_thread::sleep_for(std::chrono::milliseconds(slow.encodeMs));
    };
  job.showEncoding = [&](const std::string& text) {
    std::lock_guard lock(mutex);
    out.encodingLabels.push_back(text);
  };
  std::thread thread;
  EXPECT_TRUE(startCapture(job, thread));
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  state = Recording_Stopping;
  thread.join();
  // The last frame lasts until the next grab would have come.
  out.wallMs = msBetween(first, last) + captureInterval(rate);
  // The clock is read in the callback after each grab, which a loaded
  // machine can run tens of milliseconds after the grab's own time.
  out.clockSlackMs = 30.0;
  return out;
}

class RecordingLengthTest : public testing::TestWithParam<std::tuple<int, bool>> {
protected:
  void SetUp() override {
    if (!haveXServer()) GTEST_SKIP() << "needs an X server (the test command runs one)";
    quietLibraries();
  }
  RecordingServices services;
};

TEST_P(RecordingLengthTest, GifAndMp4PlayAsLongAsTheRecording) {
  const auto [rate, slowed] = GetParam();
  ColourWindow window(100, 100, 160, 120, {0xff0000, 0x00ff00, 0x0000ff}, 150);
  ASSERT_TRUE(window.ok());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Slowdown slow;
  if (slowed) slow = {3, 2 * captureInterval(rate) + 20, 0};
  const Recorded recorded = recordFor(rate, 2200, slow);
  const Recording& recording = recorded.recording;
  ASSERT_GE(recording.frames.size(), 6u);
  const int interval = captureInterval(rate);
  const double lengthMs = static_cast<double>(recordingLengthMs(recording));
  // The recording's length is the time it really took, within one interval
  // (a grab is placed on the nearest point of the pace); a slowed grabber
  // gives fewer frames, not a shorter recording.
  EXPECT_NEAR(lengthMs, recorded.wallMs, interval + recorded.clockSlackMs)
      << recording.frames.size() << " frames";
  if (slowed) {
    EXPECT_GT(lengthMs, (recording.frames.size() + 2) * static_cast<double>(interval));
  }

  TempFolder folder;
  StopFlag stop{0};
  ProgressSink sink;
  const std::string gif = folder / "rec.gif";
  ASSERT_EQ(runRecordingGif(recording, RecordingGifChoices{}, gif, sink, stop),
            JobOutcome::Finished);
  WandPtr back = newWand();
  ASSERT_EQ(MagickReadImage(back.get(), gif.c_str()), MagickTrue);
  ASSERT_EQ(MagickGetNumberImages(back.get()), recording.frames.size());
  long long centiseconds = 0;
  MagickResetIterator(back.get());
  while (MagickNextImage(back.get()) != MagickFalse)
    centiseconds += static_cast<long long>(MagickGetImageDelay(back.get()));
  EXPECT_NEAR(centiseconds * 10.0, lengthMs, 10.0);

  EncodedImageSource source(recording.frames, recordedFrameDelays(recording), 0);
  Mp4EncodeRequest request;
  request.frames = &source;
  request.width = recording.width;
  request.height = recording.height;
  request.outputPath = folder / "rec.mp4";
  request.stop = &stop;
  const Mp4EncodeResult result = runMp4Encode(request);
  ASSERT_FALSE(result.failed) << result.errorText;
  // Within one 1/25-second tick.
  EXPECT_NEAR(ffprobeDuration(request.outputPath) * 1000, lengthMs, 40.0);
  EXPECT_TRUE(services.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Rates, RecordingLengthTest,
                         testing::Combine(testing::Values(30, 15, 7), testing::Bool()),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + "PerSecond" +
                                  (std::get<1>(info.param) ? "SlowGrabs" : "");
                         });

// The encoders fall behind: the grabs wait for room and come later, each
// with its true time, and after the stop the label counts the grabs still
// being encoded until every one is in the recording.
TEST(RecordingQueueTest, StopWhileEncodingShowsTheCountAndKeepsEveryFrame) {
  if (!haveXServer()) GTEST_SKIP() << "needs an X server (the test command runs one)";
  quietLibraries();
  ColourWindow window(100, 100, 160, 120, {0x336699}, 100000);
  ASSERT_TRUE(window.ok());
  Slowdown slow;
  slow.encodeMs = 300;
  const Recorded recorded = recordFor(30, 1500, slow);
  const Recording& recording = recorded.recording;
  ASSERT_GE(recording.frames.size(), 10u);
  for (const EncodedImage& frame : recording.frames) ASSERT_FALSE(frame.empty());
  ASSERT_GE(recorded.encodingLabels.size(), 2u);
  const std::string total = " / " + std::to_string(recording.frames.size());
  for (const std::string& label : recorded.encodingLabels) {
    EXPECT_EQ(label.rfind("编码中 ", 0), 0u) << label;
    EXPECT_NE(label.find(total), std::string::npos) << label;
  }
  EXPECT_EQ(recorded.encodingLabels.back(), "编码中" + std::string(" ") +
                                                std::to_string(recording.frames.size()) + total);
  EXPECT_NEAR(static_cast<double>(recordingLengthMs(recording)), recorded.wallMs,
              captureInterval(30) + recorded.clockSlackMs);
}

}  // namespace
