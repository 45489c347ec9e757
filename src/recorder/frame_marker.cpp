/*
 * Draws the dashed ring and finds it again in a picture. markerColourAt defines the pattern, and
 * both the drawing and the ring comparison take their colours from it, so a change there keeps the
 * two in step. The full search compares each ring pixel at a candidate corner, the later check of
 * a known place samples some of them, and a separate scan looks for loose dashes inside an area
 * without needing a whole ring.
 */
#include "recorder/frame_marker.h"

#include <cstdlib>

namespace {

// Colours may pass through a conversion on the way to the stream.
constexpr int Tolerance = 24;

// With a tolerance of 24, a channel drawn as 255 is accepted from 231 up and one drawn as 0 up to
// 24, so the two marker colours cannot be mistaken for each other.
bool near(uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) <= Tolerance; }

const uint8_t* pixelAt(const ScreenImage& picture, int x, int y) {
  return picture.pixels.data() + (static_cast<size_t>(y) * picture.width + x) * 4;
}

bool matches(const uint8_t* pixel, const MarkerColour& colour) {
  return near(pixel[0], colour.blue) && near(pixel[1], colour.green) && near(pixel[2], colour.red);
}

bool isMarkerPixel(const ScreenImage& picture, int x, int y) {
  const uint8_t* pixel = pixelAt(picture, x, y);
  return matches(pixel, MarkerFirst) || matches(pixel, MarkerSecond);
}

// Every `step`-th pixel of the ring whose top-left corner is at (left, top)
// has the pattern's colour.
bool ringMatches(const ScreenImage& picture, int left, int top, int outerWidth, int outerHeight,
                 int step) {
  // A ring that is partly off the picture never matches. This also keeps pixelAt, which checks no
  // bounds, inside the buffer.
  if (left < 0 || top < 0 || left + outerWidth > picture.width || top + outerHeight > picture.height)
    return false;
  int index = 0;
  MarkerColour colour{};
  for (int y = 0; y < outerHeight; ++y) {
    const bool band = y < MarkerThickness || y >= outerHeight - MarkerThickness;
    for (int x = 0; x < outerWidth; ++x) {
      if (!band && x == MarkerThickness) x = outerWidth - MarkerThickness;  // skip the inside
      // index counts ring pixels only, since the inside was skipped before it, so step spreads the
      // samples over all four edges.
      if (index++ % step) continue;
      markerColourAt(x, y, outerWidth, outerHeight, colour);
      if (!matches(pixelAt(picture, left + x, top + y), colour)) return false;
    }
  }
  return true;
}

}  // namespace

bool markerColourAt(int x, int y, int outerWidth, int outerHeight, MarkerColour& colour) {
  const bool horizontal = y < MarkerThickness || y >= outerHeight - MarkerThickness;
  const bool vertical = x < MarkerThickness || x >= outerWidth - MarkerThickness;
  if (!horizontal && !vertical) return false;
  // Corner pixels belong to both directions and count as horizontal, so their colour follows x.
  const int along = horizontal ? x : y;
  // Positions 0 to 7 get the first colour, 8 to 15 the second, 16 to 23 the first again.
  colour = (along / MarkerDashLength) % 2 ? MarkerSecond : MarkerFirst;
  return true;
}

void drawFrameMarker(const GrabArea& area, int originX, int originY, ScreenImage& image) {
  const int outerWidth = area.width + 2 * MarkerThickness;
  const int outerHeight = area.height + 2 * MarkerThickness;
  // The ring's corner in image coordinates, negative when the image starts further right or down.
  // For an area at y 100 and an image at y 200, top is -103, so ring row 103 lands on image row 0.
  const int left = area.x - MarkerThickness - originX;
  const int top = area.y - MarkerThickness - originY;
  MarkerColour colour{};
  for (int y = 0; y < outerHeight; ++y) {
    if (top + y < 0 || top + y >= image.height) continue;
    for (int x = 0; x < outerWidth; ++x) {
      if (left + x < 0 || left + x >= image.width) continue;
      if (!markerColourAt(x, y, outerWidth, outerHeight, colour)) continue;
      uint8_t* pixel = image.pixels.data() +
                       (static_cast<size_t>(top + y) * image.width + (left + x)) * 4;
      pixel[0] = colour.blue;
      pixel[1] = colour.green;
      pixel[2] = colour.red;
      pixel[3] = 255;
    }
  }
}

bool locateMarkedArea(const ScreenImage& picture, int width, int height, GrabArea& found) {
  if (width <= 0 || height <= 0) return false;
  const int outerWidth = width + 2 * MarkerThickness;
  const int outerHeight = height + 2 * MarkerThickness;
  // Scans row by row and takes the first whole ring; found is left untouched when there is none. A
  // picture smaller than the ring skips the loops altogether.
  for (int y = 0; y + outerHeight <= picture.height; ++y) {
    for (int x = 0; x + outerWidth <= picture.width; ++x) {
      // A ring's top-left corner: its first colour, with no pattern left of
      // it or above it.
      if (!matches(pixelAt(picture, x, y), MarkerFirst)) continue;
      if (x > 0 && isMarkerPixel(picture, x - 1, y)) continue;
      if (y > 0 && isMarkerPixel(picture, x, y - 1)) continue;
      if (!ringMatches(picture, x, y, outerWidth, outerHeight, 1)) continue;
      found = {x + MarkerThickness, y + MarkerThickness, width, height};
      return true;
    }
  }
  return false;
}

bool markerStillAround(const ScreenImage& picture, const GrabArea& area) {
  // A step of 7 against dashes of 8 makes the samples drift through the dash positions (0, 7, 6, 5
  // and so on), so on a long edge they also hit the dash borders, where a shift by a single pixel
  // shows.
  return ringMatches(picture, area.x - MarkerThickness, area.y - MarkerThickness,
                     area.width + 2 * MarkerThickness, area.height + 2 * MarkerThickness, 7);
}

bool markerPatternInside(const ScreenImage& picture, const GrabArea& area) {
  if (area.x < 0 || area.y < 0 || area.x + area.width > picture.width || area.y + area.height > picture.height)
    return false;
  // Along a row or a column: a whole dash of one colour, then a whole dash
  // of the other.
  const auto dashes = [&](int count, auto pixel) {
    int colour = 0, run = 0;  // colour 1 or 2 of the pattern, 0 none
    bool wholeBefore = false;
    for (int i = 0; i < count; ++i) {
      const uint8_t* p = pixel(i);
      const int now = matches(p, MarkerFirst) ? 1 : matches(p, MarkerSecond) ? 2 : 0;
      if (now == colour) {
        ++run;
      } else {
        // The dash just ended counts only if it was exactly 8 long and the other colour follows
        // directly. With the first colour at 0 to 7 and the second from 8, this becomes true at 8
        // and the scan succeeds at 15; a pixel of neither colour in between resets it.
        wholeBefore = colour != 0 && now != 0 && run == MarkerDashLength;
        colour = now;
        run = 1;
      }
      if (colour != 0 && wholeBefore && run == MarkerDashLength) return true;
    }
    return false;
  };
  for (int y = area.y; y < area.y + area.height; ++y)
    if (dashes(area.width, [&](int i) { return pixelAt(picture, area.x + i, y); })) return true;
  // The ring's side edges are just three pixels wide in a row, too short for a dash, so they have
  // to be looked for down the columns.
  for (int x = area.x; x < area.x + area.width; ++x)
    if (dashes(area.height, [&](int i) { return pixelAt(picture, x, area.y + i); })) return true;
  return false;
}
