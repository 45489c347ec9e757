// The animated WebP and APNG export: the frames rendered as for the GIF,
// each with its own delay and the loop count, encoded by FFmpeg's animated
// WebP and APNG encoders into their own containers.
#pragma once

#include <string>

#include "common/progress.h"
#include "project/frame_list.h"
#include "render/render_frame.h"

enum class AnimationFormat { WebP, Apng };

struct AnimationSettings {
  AnimationFormat format = AnimationFormat::WebP;
  bool lossless = false;  // WebP only; an APNG is always lossless
  int quality = 75;       // WebP lossy quality, 0..100
};

inline constexpr int DefaultWebpQuality = 75;

// Writes `frames` as one animation at `outputPath`, through a temporary file
// renamed over the target when complete: a stopped or failed run leaves no
// file and an existing target as it was. The caller resets `stop`. Ends
// with sink.complete().
JobOutcome runAnimationExport(const FrameList& frames, const RenderContext& context,
                              const AnimationSettings& settings, const std::string& outputPath,
                              ProgressSink& sink, StopFlag& stop);

// The delay of a frame in milliseconds: the GIF's hundredths times ten, so
// the three formats show each frame for the same time.
int animationDelayMilliseconds(double delaySeconds);

// The loop count as the files hold it (0 endless, else the number of plays)
// for the "循环：" list position.
int animationPlays(int loopIndex);

// Sets an animated WebP's loop count and gives its last frame the rest of
// `totalMilliseconds`: the encoder writes an endless loop and a last delay
// of its own. False when the data is no animated WebP.
bool setWebpTiming(unsigned char* data, size_t size, int plays, long long totalMilliseconds);
