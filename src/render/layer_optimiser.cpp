#include "render/layer_optimiser.h"

#include <algorithm>
#include <cstring>

#include <wand/MagickWand.h>

namespace {

constexpr size_t Channels = 4;
constexpr unsigned Range = 65535;  // the library's quantum range (Q16)
constexpr unsigned Half = Range / 2;

// The library's opacity (0 opaque) of a pixel, as its comparisons read it:
// an image without alpha is opaque whatever its pixels hold.
unsigned opacityOf(const uint16_t* pixel, bool matte) { return matte ? Range - pixel[3] : 0; }

// Equal colours; a fully transparent pixel equals any other of the same opacity.
bool sameColour(const uint16_t* p, bool pMatte, const uint16_t* q, bool qMatte) {
  const unsigned a = opacityOf(p, pMatte), b = opacityOf(q, qMatte);
  if (a != b) return false;
  if (a == Range) return true;
  return p[0] == q[0] && p[1] == q[1] && p[2] == q[2];
}

bool differs(LayerCompare method, const uint16_t* p, bool pMatte, const uint16_t* q, bool qMatte) {
  switch (method) {
    case LayerCompare::Any:
      return !sameColour(p, pMatte, q, qMatte);
    case LayerCompare::Clear:
      return opacityOf(p, pMatte) <= Half && opacityOf(q, qMatte) > Half;
    case LayerCompare::Overlay:
      return opacityOf(q, qMatte) <= Half && !sameColour(p, pMatte, q, qMatte);
  }
  return false;
}

size_t area(const LayerBounds& bounds) { return bounds.width * bounds.height; }

// Whether a pixel inside `bounds` goes from (mostly) opaque in `from` to
// (mostly) transparent in `to`; read from the stored alpha as the library does.
bool boundsCleared(const LayerPixels& from, const LayerPixels& to, const LayerBounds& bounds) {
  if (bounds.x < 0) return false;
  for (size_t row = 0; row < bounds.height; ++row) {
    const size_t start = ((static_cast<size_t>(bounds.y) + row) * from.width +
                          static_cast<size_t>(bounds.x)) * Channels;
    for (size_t column = 0; column < bounds.width; ++column) {
      const size_t i = start + column * Channels + 3;
      if (Range - from.rgba[i] <= Half && Range - to.rgba[i] > Half) return true;
    }
  }
  return false;
}

// Makes the pixels inside `bounds` transparent, giving the image an alpha
// channel (opaque elsewhere) when it had none.
void clearBounds(LayerPixels& pixels, const LayerBounds& bounds) {
  if (bounds.x < 0) return;
  if (!pixels.matte) {
    for (size_t i = 3; i < pixels.rgba.size(); i += Channels) pixels.rgba[i] = Range;
    pixels.matte = true;
  }
  const size_t x0 = std::min(static_cast<size_t>(bounds.x), pixels.width);
  const size_t y0 = std::min(static_cast<size_t>(bounds.y), pixels.height);
  const size_t x1 = std::min(x0 + bounds.width, pixels.width);
  const size_t y1 = std::min(y0 + bounds.height, pixels.height);
  for (size_t y = y0; y < y1; ++y)
    for (size_t x = x0; x < x1; ++x) pixels.rgba[(y * pixels.width + x) * Channels + 3] = 0;
}

// The background disposal's area widened to hold the pixels that have to be
// cleared, as the library widens it (its arithmetic kept as it is).
LayerBounds widenedBounds(LayerBounds background, LayerBounds clear) {
  if (background.x < 0) return clear;
  if (clear.x < background.x) {
    background.width += static_cast<size_t>(background.x - clear.x);
    if (background.width < clear.width) background.width = clear.width;
    background.x = clear.x;
  } else {
    clear.width += static_cast<size_t>(clear.x - background.x);
    if (background.width < clear.width) background.width = clear.width;
  }
  if (clear.y < background.y) {
    background.height += static_cast<size_t>(background.y - clear.y);
    if (background.height < clear.height) background.height = clear.height;
    background.y = clear.y;
  } else {
    clear.height += static_cast<size_t>(clear.y - background.y);
    if (background.height < clear.height) background.height = clear.height;
  }
  return background;
}

const char* const StoppedText = "stopped";

LayerPixels transparentLike(const LayerPixels& frame) {
  LayerPixels pixels;
  pixels.width = frame.width;
  pixels.height = frame.height;
  pixels.rgba.assign(frame.rgba.size(), 0);
  pixels.matte = true;
  return pixels;
}

}  // namespace

LayerPixels layerPixels(MagickWand* frame, std::vector<uint16_t> storage) {
  LayerPixels pixels;
  pixels.rgba = std::move(storage);
  pixels.width = MagickGetImageWidth(frame);
  pixels.height = MagickGetImageHeight(frame);
  pixels.matte = MagickGetImageAlphaChannel(frame) != MagickFalse;
  pixels.rgba.resize(pixels.width * pixels.height * Channels);
  if (pixels.rgba.empty() ||
      MagickExportImagePixels(frame, 0, 0, pixels.width, pixels.height, "RGBA", ShortPixel,
                              pixels.rgba.data()) == MagickFalse)
    pixels.rgba.clear();
  return pixels;
}

LayerBounds compareLayers(const LayerPixels& from, const LayerPixels& to, LayerCompare method) {
  // Equal stored values mean equal pixels when both images read their alpha
  // alike, or where the pixel is opaque: most rows of a screen recording are
  // passed over at the speed of a memory comparison.
  const bool sameMatte = from.matte == to.matte;
  const size_t rowValues = from.width * Channels;
  const auto surelySame = [sameMatte](const uint16_t* p, const uint16_t* q) {
    return std::memcmp(p, q, Channels * sizeof *p) == 0 && (sameMatte || p[3] == Range);
  };
  const auto rowSurelySame = [&](const uint16_t* p, const uint16_t* q) {
    if (std::memcmp(p, q, rowValues * sizeof *p) != 0) return false;
    if (sameMatte) return true;
    for (size_t i = 3; i < rowValues; i += Channels)
      if (p[i] != Range) return false;
    return true;
  };
  const auto differsAt = [&](const uint16_t* p, const uint16_t* q, size_t x) {
    const uint16_t* a = p + x * Channels;
    const uint16_t* b = q + x * Channels;
    return !surelySame(a, b) && differs(method, a, from.matte, b, to.matte);
  };
  size_t left = from.width, right = 0, top = from.height, bottom = 0;
  bool found = false;
  for (size_t y = 0; y < from.height; ++y) {
    const uint16_t* p = from.rgba.data() + y * rowValues;
    const uint16_t* q = to.rgba.data() + y * to.width * Channels;
    if (rowSurelySame(p, q)) continue;
    size_t first = from.width;
    for (size_t x = 0; x < from.width; ++x)
      if (differsAt(p, q, x)) {
        first = x;
        break;
      }
    if (first == from.width) continue;
    size_t last = first;
    for (size_t x = from.width - 1; x > first; --x)
      if (differsAt(p, q, x)) {
        last = x;
        break;
      }
    found = true;
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  if (!found) return {};
  return {static_cast<long>(left), static_cast<long>(top), right - left + 1, bottom - top + 1};
}

std::string LayerOptimiser::push(WandPtr frame, LayerPixels pixels, std::vector<WandPtr>& ready) {
  if (!pending_) {
    // The first frame shows on a transparent canvas.
    previous_ = transparentLike(pixels);
    pendingBounds_ = compareLayers(previous_, pixels, LayerCompare::Any);
    pendingDisposal_ = NoneDispose;
    pending_ = std::move(frame);
    pendingPixels_ = std::move(pixels);
    return "";
  }
  const LayerPixels& before = pendingPixels_;
  LayerBounds bounds = compareLayers(before, pixels, LayerCompare::Any);
  bool cleared = boundsCleared(before, pixels, bounds);
  DisposeType disposal = NoneDispose;
  LayerPixels& background = background_;
  if (stopped()) return StoppedText;
  if (bounds.x >= 0) {
    // Against what a "previous" disposal would show.
    LayerBounds tried = compareLayers(previous_, pixels, LayerCompare::Any);
    bool triedCleared = boundsCleared(previous_, pixels, tried);
    if (stopped()) return StoppedText;
    if ((!triedCleared && cleared) || area(tried) < area(bounds)) {
      cleared = triedCleared;
      bounds = tried;
      disposal = PreviousDispose;
    }
    // Against a background disposal of the frame before.
    background = before;
    LayerBounds backgroundBounds = pendingBounds_;
    clearBounds(background, backgroundBounds);
    if (stopped()) return StoppedText;
    tried = compareLayers(background, pixels, LayerCompare::Any);
    triedCleared = boundsCleared(background, pixels, tried);
    if (stopped()) return StoppedText;
    if (triedCleared) {
      backgroundBounds =
          widenedBounds(backgroundBounds, compareLayers(before, pixels, LayerCompare::Clear));
      clearBounds(background, backgroundBounds);
      tried = compareLayers(background, pixels, LayerCompare::Overlay);
    }
    if (cleared || area(backgroundBounds) + area(tried) < area(pendingBounds_) + area(bounds)) {
      pendingBounds_ = backgroundBounds;
      bounds = tried;
      disposal = BackgroundDispose;
    }
  }
  // The whole frames no longer needed keep their storage for the next ones:
  // a frame of a large screen is 16 MB that would otherwise be mapped and
  // cleared anew for every frame.
  if (disposal == BackgroundDispose) std::swap(previous_, background_);
  else if (disposal == NoneDispose) std::swap(previous_, pendingPixels_);
  spare_ = std::move(pendingPixels_.rgba);
  std::string failure = emitPending(disposal, ready);
  pending_ = std::move(frame);
  pendingPixels_ = std::move(pixels);
  pendingBounds_ = bounds;
  pendingDisposal_ = disposal;
  return failure;
}

std::vector<uint16_t> LayerOptimiser::takeSpare() { return std::move(spare_); }

std::string LayerOptimiser::finish(std::vector<WandPtr>& ready) {
  if (!pending_) return "";
  std::string failure = emitPending(pendingDisposal_, ready);
  pendingPixels_ = {};
  previous_ = {};
  background_ = {};
  spare_ = {};
  return failure;
}

std::string LayerOptimiser::emitPending(DisposeType disposal, std::vector<WandPtr>& ready) {
  MagickWand* wand = pending_.get();
  // An unchanged frame becomes the library's 1x1 empty layer (its warning
  // about a crop outside the image is expected).
  MagickBooleanType cropped = MagickCropImage(wand, pendingBounds_.width, pendingBounds_.height,
                                              pendingBounds_.x, pendingBounds_.y);
  if (MagickGetExceptionType(wand) != UndefinedException &&
      MagickGetExceptionType(wand) < ErrorException)
    MagickClearException(wand);
  if (cropped == MagickFalse || MagickGetExceptionType(wand) >= ErrorException) {
    std::string text = takeWandException(wand);
    return text.empty() ? "MagickCropImage() failed" : text;
  }
  MagickSetImageDispose(wand, disposal);
  ready.push_back(std::move(pending_));
  return "";
}
