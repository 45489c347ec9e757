// The layer optimisation of the GIF export, frame by frame: each frame is
// trimmed to what changed against what the viewer shows before it, with the
// disposal of the frame before it chosen to make that smallest. The choice
// for a frame needs only the frame after it, so at most three whole frames
// are held, whatever the length of the sequence. It makes the choices the
// image library's whole-sequence layer optimisation makes (same rectangles,
// same disposal), without holding the sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/progress.h"
#include "image/wand.h"

// A whole frame as 16-bit RGBA, with whether the image has an alpha channel:
// the comparisons take a frame without one as opaque.
struct LayerPixels {
  size_t width = 0, height = 0;
  std::vector<uint16_t> rgba;
  bool matte = false;
};

// The frame's pixels; `rgba` is empty when the library failed. They go into
// `storage` where it is large enough.
LayerPixels layerPixels(MagickWand* frame, std::vector<uint16_t> storage = {});

struct LayerBounds {
  long x = -1, y = -1;
  size_t width = 1, height = 1;  // x < 0: nothing changed (a 1x1 empty layer)
};

enum class LayerCompare { Any, Clear, Overlay };

// The rectangle around the pixels where `to` differs from `from`: any
// difference, a pixel that goes transparent, or one an overlay would change.
LayerBounds compareLayers(const LayerPixels& from, const LayerPixels& to, LayerCompare method);

class LayerOptimiser {
public:
  // Once `stop` (when given) is set, push() gives up between its
  // comparisons: each reads every pixel of a photograph's frame.
  explicit LayerOptimiser(const StopFlag* stop = nullptr) : stop_(stop) {}
  // Takes the next whole frame (page at 0,0, the size of the first) and its
  // pixels. When the frame before it is now decided, it is trimmed, given its
  // disposal and appended to `ready`. "" or the library's error ("stopped"
  // after a stop).
  std::string push(WandPtr frame, LayerPixels pixels, std::vector<WandPtr>& ready);
  // After the last frame: appends it, trimmed.
  std::string finish(std::vector<WandPtr>& ready);
  // The storage of a whole frame no longer needed (empty when there is
  // none), for the pixels of the next.
  std::vector<uint16_t> takeSpare();

private:
  std::string emitPending(DisposeType disposal, std::vector<WandPtr>& ready);
  bool stopped() const { return stop_ && stop_->load() != 0; }

  WandPtr pending_;           // the frame before the one taken next, whole
  LayerPixels pendingPixels_;
  LayerBounds pendingBounds_;
  DisposeType pendingDisposal_ = NoneDispose;  // interim, copied from its predecessor
  LayerPixels previous_;      // what a "previous" disposal of the pending frame shows
  LayerPixels background_;    // what a background disposal of it would show
  std::vector<uint16_t> spare_;
  const StopFlag* stop_;
};
