// The run every GIF job shares (the frame list's export, a recording's
// save): frames are made on the worker pool and taken in display order,
// trimmed by the layer optimisation one after the other, coloured on the
// pool, settled in display order, encoded on the pool, written in display
// order, and released. Only a bounded
// window of frames is held, whatever the number of frames. The file goes to
// a fresh file beside the target and replaces it only once complete, so a
// stopped or failed run leaves what was there as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/progress.h"
#include "common/services.h"
#include "image/wand.h"
#include "render/unchanged_pixels.h"

// A frame as made on a worker: whole, its page at 0,0.
struct MadeFrame {
  WandPtr image;        // null when it could not be made
  std::string failure;  // why, shown with the library's message; "" when the
                        // frame's own held messages already say it
  std::vector<MessageRequest> messages;  // held on the worker, shown when its turn comes
};

// A frame after its colour step, made on a worker.
struct ColouredFrame {
  WandPtr image;
  std::string failure;
  FramePixels source;             // for the settle step: the frame before its colours
  std::vector<uint16_t> indexes;  // and its palette indexes after them
};

// The job's progress texts: "加载图片: " with the numbers after it.
struct GifJobTexts {
  const char* loadingLabel;
  const char* processingLabel;
  const char* optimisingText;
};

// What a kind of GIF job fills in. The texts a step returns are "" when it
// went well, else the failure shown to the user.
class GifJob {
public:
  virtual ~GifJob() = default;
  // The pixels of one whole frame, for the number of frames held at a time.
  virtual size_t frameArea() const = 0;
  // On a worker: frame `index`, whole.
  virtual MadeFrame make(int index) = 0;
  // Whether frames go through the layer optimisation.
  virtual bool optimisesLayers() const = 0;
  // In display order, after the optimisation, before the colour step.
  virtual std::string handOver(MagickWand* frame, int index) = 0;
  // On a worker.
  virtual ColouredFrame colour(WandPtr frame, int index) = 0;
  // In display order, before the frame is written: delay, disposal, loop.
  virtual std::string settle(ColouredFrame& frame, int index) = 0;
  // The library's error of the last call on `wand` in the job's words ("" when
  // it went well).
  virtual std::string libraryFailure(MagickWand* wand, bool succeeded, const char* operation) = 0;
};

// The library's error of the last call on `wand`, or "" when it went well;
// warnings do not count. `operation` names the call when the library gave no
// text of its own.
std::string wandFailure(MagickWand* wand, bool succeeded, const char* operation);

// "加载图片:  7 / 21": the numbers as wide as the total's.
std::string gifProgressText(const char* label, int n, int total);

// How many frames each stage may hold, from the size of a frame: as many as
// keep `threads` workers busy, fewer where frames are large, so that the
// frames held stay within a budget on any machine. The write distance (how
// many optimised frames may wait for their colour and settle step) follows
// the frame size only, so that the texts come in the same order on any
// machine.
struct GifWindows {
  int made;       // frames made ahead of the optimisation
  int coloured;   // frames coloured ahead of the settle step
  int writeDistance;
  int encoded;    // settled frames encoded on the pool ahead of the write
};
GifWindows gifWindows(size_t frameArea, int threads);

// A limit on the finished file: over `maxBytes` (when not -1) it is removed
// without a message instead of replacing the target. `bytes` receives the
// finished file's size.
struct GifFileLimit {
  long long maxBytes = -1;
  long long bytes = 0;
  bool tooLarge = false;
};

// Runs `job` over `total` frames into `outputPath`; true when the whole file
// was written. Failures are shown to the user and set `stop`.
bool runGifPipeline(GifJob& job, const GifJobTexts& texts, int total,
                    const std::string& outputPath, ProgressSink& sink, StopFlag& stop,
                    GifFileLimit* limit = nullptr);
