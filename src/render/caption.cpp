/*
 * Draws one caption on its own small transparent image and works out where that image goes on the
 * output frame. renderCaption measures the text on a scratch image, turns the metrics into a size,
 * places that size by the request's position and margins, and then creates the real image and
 * draws on it. One drawing wand and one pixel wand serve all these steps, so a font, colour or
 * gravity set earlier still holds later. The result is filled only at the end, so an early return
 * gives an empty one.
 */
#include "render/caption.h"

#include <algorithm>
#include <cmath>

#include "render/output_settings.h"

namespace {

constexpr double ReferenceSize = 400.0;

struct PixelHandle {
  PixelWand* pixel = NewPixelWand();
  ~PixelHandle() { DestroyPixelWand(pixel); }
};

struct DrawingHandle {
  DrawingWand* drawing = NewDrawingWand();
  ~DrawingHandle() { DestroyDrawingWand(drawing); }
};

// A margin fraction in reference pixels, truncated: the defaults give 24 and 60.
int referencePixels(float margin) { return static_cast<int>(margin * ReferenceSize); }

struct Position {
  double x;
  double y;
};

// w and h are the caption image's size. With the default margins on an 800 x 600 frame, sx is 2,
// sy and s are 1.5, so position 0 gives (36, 36); a 100 x 20 caption at the default position gives
// x = 400 - 50 = 350 and y = 600 - 20 - 90 = 490.
Position captionPosition(const CaptionRequest& r, int w, int h) {
  double sx = r.width / ReferenceSize;
  double sy = r.height / ReferenceSize;
  double s = std::min(sx, sy);
  int left = referencePixels(r.margins.left);
  int right = referencePixels(r.margins.right);
  int top = referencePixels(r.margins.top);
  int bottom = referencePixels(r.margins.bottom);
  int middle = referencePixels(r.margins.centerBottom);
  // Horizontal margins scale with the smaller scale, vertical ones with sy.
  switch (r.position) {
    case 0: return {left * s, top * sy};
    case 1: return {left * s, (r.height - h) - bottom * sy};
    case 2: return {(r.width - w) - right * s, top * sy};
    case 3: return {(r.width - w) - right * s, (r.height - h) - bottom * sy};
    // The halves are truncated separately: a 51 wide caption on a 100 wide frame starts at 50 - 25
    // = 25.
    case 5: return {double(r.width / 2 - w / 2), double(r.height / 2 - h / 2)};
    default: return {double(r.width / 2 - w / 2), (r.height - h) - middle * sy};
  }
}

bool annotate(MagickWand* wand, DrawingWand* drawing, PixelWand* pixel, const std::string& colour,
              double x, double y, const std::string& text) {
  PixelSetColor(pixel, colour.c_str());
  DrawSetFillColor(drawing, pixel);
  return MagickAnnotateImage(wand, drawing, x, y, 0, text.c_str()) == MagickTrue;
}

}  // namespace

CaptionMargins captionMargins(const OutputSettings& settings) {
  CaptionMargins margins;
  margins.left = settings.textMarginLeft;
  margins.right = settings.textMarginRight;
  margins.top = settings.textMarginTop;
  margins.bottom = settings.textMarginBottom;
  margins.centerBottom = settings.textMarginCenterBottom;
  return margins;
}

// descent is negative below the baseline, so subtracting it adds to the height. Ascent 15, descent
// -3.5 and originX 50.3 give a text height of 18.5, cut to 20 after adding 2 and raised to 21 for
// the fraction; with the border of 1 the image is 52 x 22, outlined 54 x 24.
CaptionSize captionSize(double ascent, double descent, double originX, bool outlined) {
  double textHeight = ascent - descent;
  int width = static_cast<int>(originX + 1);
  int height = static_cast<int>(textHeight + 2);
  if (textHeight != std::trunc(textHeight)) height += 1;
  int border = outlined ? 3 : 1;
  return {width + border, height + border};
}

CaptionImage renderCaption(const CaptionRequest& request) {
  CaptionImage result;
  PixelHandle pixel;
  DrawingHandle draw;
  DrawSetFont(draw.drawing, request.fontFile.c_str());
  DrawSetFontSize(draw.drawing, request.fontSize);

  // A scratch image to measure on.
  WandPtr wand = newWand();
  PixelSetColor(pixel.pixel, "none");
  if (MagickNewImage(wand.get(), 1920, 1, pixel.pixel) != MagickTrue) return result;
  double* metrics = MagickQueryFontMetrics(wand.get(), draw.drawing, request.text.c_str());
  if (!metrics) return result;
  // The library's array holds the ascender at 2, the descender at 3 and the pen's x after the text
  // at 11; it has to be read before it is released.
  CaptionSize size = captionSize(metrics[2], metrics[3], metrics[11], request.outlined);
  MagickRelinquishMemory(metrics);

  Position position = captionPosition(request, size.width, size.height);

  WandPtr caption = newWand();
  PixelSetColor(pixel.pixel, "none");
  if (MagickNewImage(caption.get(), static_cast<size_t>(size.width),
                     static_cast<size_t>(size.height), pixel.pixel) != MagickTrue)
    return result;
  // From here y counts upwards from the bottom edge and x from the horizontal centre.
  DrawSetGravity(draw.drawing, SouthGravity);

  if (request.outlined) {
    const std::string outline = request.fillColour == "#ffffff" ? "#000000" : "#ffffff";
    // The four direct neighbours of (1, 1), where the fill goes. They are drawn first so that the
    // fill covers their overlap and only a one pixel rim stays visible.
    static constexpr int Offsets[4][2] = {{0, 1}, {1, 0}, {2, 1}, {1, 2}};
    for (const auto& offset : Offsets)
      if (!annotate(caption.get(), draw.drawing, pixel.pixel, outline, offset[0], offset[1],
                    request.text))
        return result;
  }
  if (!annotate(caption.get(), draw.drawing, pixel.pixel, request.fillColour, 1, 1, request.text))
    return result;
  // Only "粉字描边" has this back colour; its thin pink letters need it.
  if (request.backColour == "#ff619d") MagickSharpenImage(caption.get(), 10, 10);

  result.image = std::move(caption);
  result.x = position.x;
  result.y = position.y;
  return result;
}
