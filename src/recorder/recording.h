// The latest screen recording and the state the recorder window and the
// capture thread share.
#pragma once

#include <atomic>
#include <vector>

#include "video/mp4_frame_source.h"

// RecorderState: 1 while recording; the window sets 2 to ask for the end
// and again once the recording has ended; 0 before the first recording.
inline constexpr int Recording_Active = 1;
inline constexpr int Recording_Stopping = 2;
using RecorderState = std::atomic<int>;

struct Recording {
  std::vector<EncodedImage> frames;  // encoded JPEG or PNG images, in order
  // When each frame was grabbed, in milliseconds after the first grab. A
  // recording without them (one for each frame) counts its frames one capture
  // interval apart.
  std::vector<double> captureMs;
  int width = 0;                     // captured size of every frame
  int height = 0;
  int framesPerSecond = 0;           // 1..30
};

// Releases the frames of the previous recording.
inline void releaseFrames(Recording& recording) {
  recording.frames.clear();
  recording.frames.shrink_to_fit();
  recording.captureMs.clear();
  recording.captureMs.shrink_to_fit();
}
