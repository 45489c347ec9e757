/*
 * Plays the prepared frames on the calling thread: it polls until the window shows, then
 * alternates showing a picture and sleeping. The window's state is the only stop signal.
 */
#include "preview/preview_playback.h"

#include <climits>

#include "common/saturate.h"

int previewRounds(int loopIndex) { return loopIndex == 0 ? INT_MAX : loopIndex; }

int previewWaitMilliseconds(float delaySeconds) {
  // The addend keeps a time held as 0.03f (0.0299999993) from falling to 29.
  const int milliseconds = saturatingInt((delaySeconds + 0.00012) * 1000);
  // 0.1 s becomes 100 and waits 90 ms; 0.03 s waits 20 ms; 0.02 s waits 90 ms.
  return milliseconds < 30 ? 90 : milliseconds - 10;
}

namespace {

// False when the window was closed before it ever showed.
bool waitUntilShown(PreviewScreen& screen) {
  for (;;) {
    const PreviewWindowState state = screen.windowState();
    if (state == PreviewWindowState::Shown) return true;
    if (state == PreviewWindowState::Closed) return false;
    screen.sleepMilliseconds(PreviewVisibilityPollMilliseconds);
  }
}

void playRounds(const PreviewData& data, int rounds, PreviewScreen& screen) {
  for (int round = 0; round < rounds; ++round) {
    for (const PreviewFrame& frame : data.frames) {
      // Asked before each frame, so a close takes effect after the current frame's wait at the
      // latest.
      if (screen.windowState() != PreviewWindowState::Shown) return;
      screen.showPicture(frame.image.get(), frame.size);
      screen.sleepMilliseconds(previewWaitMilliseconds(frame.delay));
    }
  }
}

}  // namespace

void playPreview(PreviewData data, int rounds, PreviewScreen& screen) {
  if (!data.frames.empty() && waitUntilShown(screen)) playRounds(data, rounds, screen);
  // Freed before the end is announced, so this preview's frames are gone when the next may begin.
  data.frames.clear();
  screen.playbackEnded();
}
