// Playback of a prepared preview: each frame shown for its display time, the
// whole animation as many rounds as the loop list says, while the window
// stays open. Runs on its own thread.
#pragma once

#include "preview/preview_data.h"

// The loop list position: 0 ("无限次") is 2147483647 rounds, n is n rounds.
int previewRounds(int loopIndex);

// How long a frame stays on screen: its display time in whole milliseconds
// less 10 (the painting's share), and 90 ms for display times below 30 ms.
int previewWaitMilliseconds(float delaySeconds);

// Where a preview session's window stands, as playback sees it.
enum class PreviewWindowState { NotYetShown, Shown, Closed };

// What playback needs of the preview window. Called from the playback
// thread; the window makes these safe to call from there.
class PreviewScreen {
public:
  virtual ~PreviewScreen() = default;
  // A new preview begins: its window counts as not yet shown.
  virtual void beginPreview() = 0;
  virtual PreviewWindowState windowState() const = 0;
  // Replaces the picture on screen with the frame's JPEG bytes.
  virtual void showPicture(const unsigned char* bytes, size_t size) = 0;
  virtual void sleepMilliseconds(int milliseconds) = 0;
  // The last frame has been shown (or the window closed) and the data is
  // released: "动画预览" may be enabled again.
  virtual void playbackEnded() = 0;
};

inline constexpr int PreviewVisibilityPollMilliseconds = 50;

// Waits until the window is shown, then plays `rounds` rounds. Stops before
// the next frame once the window is closed; after the last round the last
// frame stays on screen. Releases the data, then calls playbackEnded().
void playPreview(PreviewData data, int rounds, PreviewScreen& screen);
