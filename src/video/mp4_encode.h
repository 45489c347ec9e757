// The MP4 export job: every frame of a source, rendered once, submitted once
// per 1/25-second tick of its display time to the H.264 encoder.
#pragma once

#include <functional>
#include <string>

#include "common/progress.h"
#include "video/mp4_frame_source.h"
#include "video/mp4_pipeline.h"

struct Mp4EncodeRequest {
  Mp4FrameSource* frames = nullptr;
  int width = 0;    // output size; the video rounds each up to an even number
  int height = 0;
  int quality = 2;  // 1..4 (mp4_save_quality), see qmaxForQuality()
  int profile = 2;  // h264_profile: 0 Baseline, 1 Main, else High
  std::string outputPath;  // ends in ".mp4"
  StopFlag* stop = nullptr;          // the caller resets it before the run
  ProgressSink* progress = nullptr;  // may be null
  std::string encoderName;  // empty: the encoder FFmpeg gives for H.264
  // Called after each written packet with the number written so far; lets a
  // test stop the run at a chosen tick.
  std::function<void(int)> packetWritten;
};

struct Mp4EncodeResult {
  JobOutcome outcome = JobOutcome::Finished;
  // A step failed: its message has been shown and the run ended as stopped.
  // A run that did not finish leaves no file and the old target as it was.
  bool failed = false;
  std::string errorText;
  int packetsWritten = 0;
  ScalerUse scalers;
};

// Runs on a worker thread. Reads the source and never changes it; reports
// progress before each frame and always ends with progress->complete().
Mp4EncodeResult runMp4Encode(const Mp4EncodeRequest& request);

// "处理图片: %d / %d", with the number padded to 3 places from 100 frames and
// to 2 places from 10 frames. `label` is "处理图片" or "处理帧".
std::string frameProgressText(const char* label, int frame, int total);
