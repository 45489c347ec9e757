/*
 * Keeps a copy of what the viewer shows across the frames of a GIF and blanks the runs in each
 * frame that would only repaint it. takeFrame reads the frame into one buffer and hands it on:
 * clearUnchanged zeroes runs in it and writes it back to the wand, show paints the rest onto
 * canvas_, and dispose prepares canvas_ for the next frame. Each comparison relies on the canvas
 * the frame before left behind, so frames must come one at a time and in order.
 */
#include "render/unchanged_pixels.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr size_t Channels = 4;
// The shortest row of unchanged pixels that goes transparent.
constexpr size_t MinimumRun = 8;

// Alpha 127 counts as transparent, 128 as opaque. clearUnchanged and show share this test, so a
// see-through pixel neither matches the canvas nor paints it.
bool opaque(const uint8_t* pixel) { return pixel[3] >= 128; }

bool sameColour(const uint8_t* a, const uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

}  // namespace

FramePixels framePixels(MagickWand* frame) {
  const size_t width = MagickGetImageWidth(frame);
  const size_t height = MagickGetImageHeight(frame);
  FramePixels pixels(width * height * Channels);
  // A frame without pixels gives an empty result too, so takeFrame refuses it like a failed
  // export.
  if (pixels.empty() ||
      MagickExportImagePixels(frame, 0, 0, width, height, "RGBA", CharPixel, pixels.data()) ==
          MagickFalse)
    return {};
  return pixels;
}

DisplayedCanvas::DisplayedCanvas(size_t width, size_t height)
    : width_(width), height_(height), canvas_(width * height * Channels, 0) {}

bool DisplayedCanvas::takeFrame(MagickWand* frame, const StopFlag* stop) {
  const auto stopped = [stop] { return stop && stop->load() != 0; };
  const size_t width = MagickGetImageWidth(frame);
  const size_t height = MagickGetImageHeight(frame);
  size_t pageWidth = 0, pageHeight = 0;
  ssize_t x = 0, y = 0;
  MagickGetImagePage(frame, &pageWidth, &pageHeight, &x, &y);
  FramePixels pixels = framePixels(frame);
  if (pixels.empty() || stopped()) return false;
  const DisposeType disposal = MagickGetImageDispose(frame);
  // Copied before show paints, because dispose has to bring back the canvas without this frame.
  if (disposal == PreviousDispose) saved_ = canvas_;
  if (!clearUnchanged(frame, pixels, x, y, width, height) || stopped()) return false;
  // Blanked pixels now have alpha 0 and are skipped here; the canvas already holds their colour,
  // so it still matches the screen.
  show(pixels, x, y, width, height);
  dispose(disposal, x, y, width, height);
  return true;
}

bool DisplayedCanvas::clearUnchanged(MagickWand* frame, FramePixels& pixels, long x0, long y0,
                                     size_t width, size_t height) {
  bool changed = false;
  for (size_t row = 0; row < height; ++row) {
    const long y = y0 + static_cast<long>(row);
    if (y < 0 || y >= static_cast<long>(height_)) continue;
    size_t runStart = 0, runLength = 0;
    // Runs one step past the last column so that a run touching the right edge is closed too. With
    // width 10 and columns 2 to 9 unchanged, column 10 ends a run of 8 and the 32 bytes from
    // column 2 are zeroed.
    for (size_t column = 0; column <= width; ++column) {
      const long x = x0 + static_cast<long>(column);
      bool unchanged = false;
      if (column < width && x >= 0 && x < static_cast<long>(width_)) {
        const uint8_t* pixel = &pixels[(row * width + column) * Channels];
        const uint8_t* shown =
            &canvas_[(static_cast<size_t>(y) * width_ + static_cast<size_t>(x)) * Channels];
        unchanged = opaque(pixel) && opaque(shown) && sameColour(pixel, shown);
      }
      if (unchanged) {
        if (runLength++ == 0) runStart = column;
        continue;
      }
      // Single unchanged pixels among changed ones stay: a transparent
      // index here and there breaks the encoder's runs more than it saves.
      if (runLength >= MinimumRun) {
        uint8_t* first = &pixels[(row * width + runStart) * Channels];
        std::fill(first, first + runLength * Channels, 0);
        changed = true;
      }
      runLength = 0;
    }
  }
  if (!changed) return true;
  // Alpha must be active before the import, or the zeroed pixels would not count as transparent.
  if (MagickGetImageAlphaChannel(frame) != MagickTrue &&
      MagickSetImageAlphaChannel(frame, ActivateAlphaChannel) == MagickFalse)
    return false;
  return MagickImportImagePixels(frame, 0, 0, width, height, "RGBA", CharPixel, pixels.data()) !=
         MagickFalse;
}

void DisplayedCanvas::show(const FramePixels& pixels, long x0, long y0, size_t width,
                           size_t height) {
  for (size_t row = 0; row < height; ++row) {
    const long y = y0 + static_cast<long>(row);
    if (y < 0 || y >= static_cast<long>(height_)) continue;
    for (size_t column = 0; column < width; ++column) {
      const long x = x0 + static_cast<long>(column);
      if (x < 0 || x >= static_cast<long>(width_)) continue;
      const uint8_t* pixel = &pixels[(row * width + column) * Channels];
      if (!opaque(pixel)) continue;
      uint8_t* shown = &canvas_[(static_cast<size_t>(y) * width_ + static_cast<size_t>(x)) * Channels];
      shown[0] = pixel[0];
      shown[1] = pixel[1];
      shown[2] = pixel[2];
      shown[3] = 255;
    }
  }
}

void DisplayedCanvas::dispose(DisposeType method, long x0, long y0, size_t width, size_t height) {
  if (method == PreviousDispose && saved_.size() == canvas_.size()) {
    // The discarded canvas ends up in saved_, which takeFrame overwrites before the next restore.
    canvas_.swap(saved_);
    return;
  }
  if (method != BackgroundDispose) return;
  // The area goes back to nothing shown.
  for (size_t row = 0; row < height; ++row) {
    const long y = y0 + static_cast<long>(row);
    if (y < 0 || y >= static_cast<long>(height_)) continue;
    const long from = std::max<long>(x0, 0);
    const long to = std::min<long>(x0 + static_cast<long>(width), static_cast<long>(width_));
    // An area at x0 = -3, 10 wide, on a canvas 5 wide clears x 0 to 4. One wholly beside the
    // canvas would give std::fill a reversed range, so it is skipped.
    if (from >= to) continue;
    std::fill(canvas_.begin() + (static_cast<long>(y) * static_cast<long>(width_) + from) * 4,
              canvas_.begin() + (static_cast<long>(y) * static_cast<long>(width_) + to) * 4, 0);
  }
}
