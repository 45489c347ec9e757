// The GIF export job: renders every frame, lets the image library optimise
// the sequence, applies the colour settings, delays, loop count and disposal,
// and writes the file. Runs on a worker thread; reports through a sink.
#pragma once

#include <string>

#include "common/progress.h"
#include "project/frame_list.h"
#include "render/render_frame.h"

// Writes `frames` as one GIF at `outputPath`. The caller resets `stop` before
// starting the run. A stopped or failed run leaves no file behind and leaves an
// existing file at `outputPath` as it was. Ends with sink.complete().
JobOutcome runGifExport(const FrameList& frames, const RenderContext& context,
                        const std::string& outputPath, ProgressSink& sink, StopFlag& stop);

// As runGifExport, but the finished file replaces the target only when it
// holds at most `maxBytes`; `bytes` receives its size. A file over the
// limit is removed without a message and gives TooLarge. Does not call
// sink.complete(), so that a caller can make several tries under one sink.
enum class GifWrite { Written, TooLarge, Stopped };
GifWrite writeGifWithin(const FrameList& frames, const RenderContext& context,
                        const std::string& outputPath, long long maxBytes, long long& bytes,
                        ProgressSink& sink, StopFlag& stop);

// A delay in seconds as the GIF's hundredths: 0.29f (0.28999999) gives 29.
// Saturates: below 0 (or NaN) gives 0, beyond the file's 16-bit field gives
// its largest value.
inline constexpr int MaxGifDelayCentiseconds = 65535;
int gifDelayCentiseconds(double delaySeconds);

// Levels per channel of the "色彩均匀：" list position; 0 is off.
int uniformityLevels(int uniformityIndex);
