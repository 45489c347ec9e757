// The step after the colour reduction: where the screen already shows a
// colour as close to a frame's pixel as the colour the reduction gave it, the
// pixel becomes transparent, so that the viewer keeps what it shows and the
// encoder compresses a run of one index. On noisy video the reduction gives
// a still background a slightly different colour in every frame; keeping the
// shown colour makes no pixel further from its frame and most of the
// background one run. The frame's palette then loses the colours no pixel
// uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/progress.h"
#include "image/wand.h"
#include "render/unchanged_pixels.h"

// How far apart two colours are: the sum of the squared 8-bit channel
// differences.
int colourDistance(const uint8_t* a, const uint8_t* b);

// Whether a pixel whose frame colour is `source` and whose reduced colour is
// `reduced` may show `shown` instead: `shown` is no further from the frame's
// colour than `reduced` is, or too close to it for the eye to tell.
bool shownColourServes(const uint8_t* shown, const uint8_t* reduced, const uint8_t* source);

// The palette indexes of a frame after its colour reduction, row by row, to
// hand to ShownColours (read where the frame was reduced, on its own
// thread); empty for a frame that is not a palette image of at most 256
// colours, or with `failed` set when the library failed.
std::vector<uint16_t> paletteIndexes(MagickWand* frame, bool& failed);

class ShownColours {
public:
  // A frame's palette holds at most `maximumEntries` entries (256 at most),
  // the transparent one included.
  ShownColours(size_t width, size_t height, size_t maximumEntries);

  // Takes the next frame, in display order, after its colour reduction;
  // `source` is the same frame before it (8-bit RGBA at the frame's size)
  // and `indexes` its paletteIndexes. A frame that is not a palette image of
  // at most 256 colours is left as it is, and what it shows counts as
  // unknown. False when the library failed, or when `stop` (when given) was
  // set meanwhile: a photograph's frame takes most of a second.
  bool takeColouredFrame(MagickWand* frame, const FramePixels& source,
                         std::vector<uint16_t> indexes, const StopFlag* stop = nullptr);

private:
  struct Area {
    long x0, y0;
    size_t width, height;
  };
  uint8_t* shownAt(const Area& area, size_t row, size_t column);
  // The canvas under a frame row: the frame columns first .. end - 1 lie on
  // the canvas, and `pixels` is the canvas pixel under column `first`; null
  // when none of the row is on the canvas.
  struct ShownRow {
    uint8_t* pixels = nullptr;
    size_t first = 0, end = 0;
  };
  ShownRow shownRow(const Area& area, size_t row);
  void forget(const Area& area);
  void dispose(DisposeType method, const Area& area);

  size_t width_, height_;
  size_t maximumEntries_;
  FramePixels canvas_;  // 8-bit RGBA as shown; alpha 0 where nothing known is shown
  FramePixels saved_;
};
