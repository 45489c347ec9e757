// What a viewer shows after each frame of a GIF, and the step that makes the
// pixels of a frame transparent where they would show what is already there,
// so that the colour reduction spends no colours on them and the encoder
// compresses them as one run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/progress.h"
#include "image/wand.h"

// 8-bit RGBA pixels of one frame, row by row, at the frame's own size.
using FramePixels = std::vector<uint8_t>;

// The frame's pixels as 8-bit RGBA; empty when the library failed.
FramePixels framePixels(MagickWand* frame);

class DisplayedCanvas {
public:
  DisplayedCanvas(size_t width, size_t height);

  // Takes the next frame, in display order, before its colour reduction.
  // Rows of its opaque pixels that show the same colour as the canvas become
  // transparent. The canvas then shows the frame and applies its disposal.
  // False when the library failed (its error is on the wand), or when
  // `stop` (when given) was set meanwhile.
  bool takeFrame(MagickWand* frame, const StopFlag* stop = nullptr);

private:
  bool clearUnchanged(MagickWand* frame, FramePixels& pixels, long x0, long y0, size_t width,
                      size_t height);
  void show(const FramePixels& pixels, long x0, long y0, size_t width, size_t height);
  void dispose(DisposeType method, long x0, long y0, size_t width, size_t height);

  size_t width_, height_;
  FramePixels canvas_;
  FramePixels saved_;  // the canvas before the current frame, for "previous" disposal
};
