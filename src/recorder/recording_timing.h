// How long each recorded frame is shown: as long as it really lasted on
// screen, counted on the capture's pace, so that a saved recording plays in
// the time it was recorded in, also when grabs came late.
#pragma once

#include <vector>

#include "recorder/recording.h"

// Where each frame lies on the capture's pace: its capture time in whole
// intervals (rounded), each later than the one before; 0, 1, 2, ... when the
// capture kept its pace or the recording holds no times.
std::vector<long long> frameSlots(const Recording& recording);

// The recording's length in milliseconds: from the first grab to the end of
// the last frame, which lasts one interval.
long long recordingLengthMs(const Recording& recording);

// Each frame's display time in seconds: up to the next frame's grab, the
// last one interval (0.1 s each at 10 a second).
std::vector<double> recordedFrameDelays(const Recording& recording);

// Each frame's GIF delay in centiseconds, rounded on the running total
// rather than frame by frame, so that the delays add up to the length within
// one centisecond (10 each at 10 a second; 3, 4, 3, 3, 4, ... for 33 ms).
std::vector<int> recordedGifDelays(const Recording& recording);
