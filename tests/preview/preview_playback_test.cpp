/*
 * Checks how preview playback turns a frame's delay into a wait and a loop setting into a number
 * of rounds, and how it reacts to the state of the window. The playPreview tests pass in one-byte
 * frames and a screen that logs pictures and waits. RecordingScreen moves its own state on inside
 * sleepMilliseconds, so those runs need no second thread and no real time. The last test plays on
 * a real thread and does wait.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "preview/preview_playback.h"
#include "preview/test_screen.h"

namespace {

// Frames whose one byte is their index, so the screen can tell them apart.
PreviewData framesWithDelays(const std::vector<float>& delays) {
  PreviewData data;
  for (size_t i = 0; i < delays.size(); ++i) {
    PreviewFrame frame;
    frame.image.reset(static_cast<unsigned char*>(AcquireMagickMemory(1)));
    frame.image.get()[0] = static_cast<unsigned char>(i);
    frame.size = 1;
    frame.delay = delays[i];
    data.frames.push_back(std::move(frame));
  }
  return data;
}

// Records what playback shows and how long it waits; time does not pass.
class RecordingScreen : public PreviewScreen {
public:
  void beginPreview() override { state = PreviewWindowState::NotYetShown; }
  PreviewWindowState windowState() const override { return state; }
  void showPicture(const unsigned char* bytes, size_t size) override {
    ASSERT_EQ(size, 1u);
    shown.push_back(bytes[0]);
  }
  void sleepMilliseconds(int milliseconds) override {
    waits.push_back(milliseconds);
    // With pollsUntilShown at 3 the third wait shows the window; left at 0, the first wait does.
    if (state == PreviewWindowState::NotYetShown && --pollsUntilShown <= 0)
      state = PreviewWindowState::Shown;
    // Checked last, so closing wins when one wait would both show and close the window. Waits
    // spent polling for the window count here too.
    if (closeAfterWaits > 0 && static_cast<int>(waits.size()) == closeAfterWaits)
      state = PreviewWindowState::Closed;
  }
  void playbackEnded() override { ++ended; }

  PreviewWindowState state = PreviewWindowState::Shown;
  int pollsUntilShown = 0;
  int closeAfterWaits = 0;
  std::vector<int> shown;
  std::vector<int> waits;
  int ended = 0;
};

}  // namespace

TEST(PreviewWaitTest, ShortTimesWait90MillisecondsOthersTheirTimeLess10) {
  struct Case {
    float delay;
    int wait;
  };
  // 0.2 s is 200 ms less 10, so 190. 0.029 and 0.03 lie on either side of the limit for short
  // times. 0.29f is stored slightly below 0.29, so cutting its milliseconds down to 289 would give
  // 279, not 280.
  for (const Case& c : {Case{0.02f, 90}, Case{0.029f, 90}, Case{0.03f, 20}, Case{0.2f, 190},
                        Case{0.0f, 90}, Case{0.1f, 90}, Case{0.29f, 280}, Case{1.0f, 990},
                        Case{0.041f, 31}})
    EXPECT_EQ(previewWaitMilliseconds(c.delay), c.wait) << c.delay;
  // Saturated, never an undefined conversion.
  EXPECT_EQ(previewWaitMilliseconds(1e30f), INT_MAX - 10);
  EXPECT_EQ(previewWaitMilliseconds(-1.0f), 90);
}

TEST(PreviewRoundsTest, EndlessIsTheLargestIntOtherwiseTheListNumber) {
  EXPECT_EQ(previewRounds(0), INT_MAX);
  EXPECT_EQ(previewRounds(1), 1);
  EXPECT_EQ(previewRounds(2), 2);
  EXPECT_EQ(previewRounds(9), 9);
}

TEST(PlayPreviewTest, TwoRoundsPlayTwiceThenTheLastFrameStays) {
  RecordingScreen screen;
  playPreview(framesWithDelays({0.2f, 0.03f, 0.02f}), previewRounds(2), screen);
  EXPECT_EQ(screen.shown, (std::vector<int>{0, 1, 2, 0, 1, 2}));
  EXPECT_EQ(screen.waits, (std::vector<int>{190, 20, 90, 190, 20, 90}));
  // Once for the whole playback, not once a round.
  EXPECT_EQ(screen.ended, 1);
}

TEST(PlayPreviewTest, WaitsForTheWindowInStepsOf50Milliseconds) {
  RecordingScreen screen;
  screen.state = PreviewWindowState::NotYetShown;
  screen.pollsUntilShown = 3;
  playPreview(framesWithDelays({0.5f}), 1, screen);
  // Three polls, then the frame's 500 ms less 10.
  EXPECT_EQ(screen.waits, (std::vector<int>{50, 50, 50, 490}));
  EXPECT_EQ(screen.shown, (std::vector<int>{0}));
}

TEST(PlayPreviewTest, ClosingStopsBeforeTheNextFrame) {
  RecordingScreen screen;
  // The rounds are endless, so only closing ends this run: the fourth wait follows frame 0 of the
  // second round.
  screen.closeAfterWaits = 4;
  playPreview(framesWithDelays({0.1f, 0.1f, 0.1f}), previewRounds(0), screen);
  EXPECT_EQ(screen.shown, (std::vector<int>{0, 1, 2, 0}));
  EXPECT_EQ(screen.ended, 1);
}

TEST(PlayPreviewTest, AWindowClosedBeforeItShowedEndsPlaybackWithoutPictures) {
  RecordingScreen screen;
  screen.state = PreviewWindowState::Closed;
  playPreview(framesWithDelays({0.1f}), previewRounds(0), screen);
  EXPECT_TRUE(screen.shown.empty());
  EXPECT_EQ(screen.ended, 1);
}


TEST(PlayPreviewTest, ClosingDuringALongFrameEndsAfterThatFramesWait) {
  ThreadedScreen screen;
  screen.beginPreview();
  // std::thread copies its arguments; std::ref makes playback use this very screen.
  std::thread playback(playPreview, framesWithDelays({1.0f, 0.1f}), previewRounds(0),
                       std::ref(screen));
  screen.show();
  // Closing before the first picture could end playback with nothing shown.
  screen.waitForPictures(1);
  screen.close();
  playback.join();
  // The first frame's 990 ms ran out before playback noticed; nothing followed it.
  EXPECT_EQ(screen.shown(), (std::vector<int>{0}));
  EXPECT_GE(screen.firstPictureToEnd(), std::chrono::milliseconds(990));
}
