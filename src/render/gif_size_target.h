// A GIF that fits a size limit: the export tries settings in a fixed order
// that gives up as little quality as it can (fewer colours, then colour
// uniformity, then a smaller size, then every other frame), estimates each
// try on a sample of the frames and confirms the chosen one on the whole.
#pragma once

#include <string>
#include <vector>

#include "common/progress.h"
#include "project/frame_list.h"
#include "render/render_frame.h"

// One try: the output settings it changes.
struct GifSizeTry {
  int colourListIndex = 3;
  int uniformityIndex = 0;
  int width = 0, height = 0;
  bool everyOtherFrame = false;
};

// The tries in their order, the user's own settings first; each keeps what
// the one before it gave up. `settings` is prepared (size, colours).
std::vector<GifSizeTry> gifSizeTries(const OutputSettings& settings);

// A limit as the command line and the output panel give it: "10", "10M",
// "10MB", "8.5 MB" (megabytes), "500K" / "500KB" (kilobytes). -1 when it is
// no positive size.
long long parseSizeLimit(const std::string& text);

// "10 MB" of a limit in bytes (1 MB is 1,000,000 bytes, so a file that fits
// also fits a limit counted in MiB).
std::string megabytesText(long long bytes);

// "为了不超过 10 MB：128色，尺寸 480 x 270", naming what the try changed.
std::string gifSizeReport(long long maxBytes, const GifSizeTry& chosen, int frameCount);

// Every other frame, each kept one shown for its own delay and the dropped
// one's.
FrameList everyOtherFrame(const FrameList& frames);

// Writes the GIF with the first try whose file holds at most `maxBytes`.
// The report goes to the info notices when a try other than the user's own
// settings was chosen. When none fits it says so and writes nothing (an
// existing target stays). Ends with sink.complete().
JobOutcome runGifExportWithin(const FrameList& frames, const RenderContext& context,
                              const std::string& outputPath, long long maxBytes,
                              ProgressSink& sink, StopFlag& stop);
