// The pattern the recorder's frame is drawn in on a desktop that does not
// tell a program where its window lies (Wayland). The monitor's stream is
// searched for it, and the area inside it is what gets recorded: the frame
// still marks what is recorded, wherever the compositor put the window.
#pragma once

#include <cstdint>

#include "recorder/screen_grabber.h"

// The ring is this many pixels thick around the capture area.
inline constexpr int MarkerThickness = 3;
// Along each edge, dashes of this length alternate between two colours,
// counted from the ring's top-left corner.
inline constexpr int MarkerDashLength = 8;

struct MarkerColour {
  uint8_t red, green, blue;
};
inline constexpr MarkerColour MarkerFirst{255, 0, 255};
inline constexpr MarkerColour MarkerSecond{0, 255, 0};

// The colour of the ring's pixel at (x, y), counted from the ring's top-left
// corner, for a ring of outerWidth x outerHeight. False for a pixel inside
// the ring (not part of it).
bool markerColourAt(int x, int y, int outerWidth, int outerHeight, MarkerColour& colour);

// The ring around `area` (which lies inside it) drawn into `image`, whose
// top-left is at (originX, originY); parts off the image are cut off.
void drawFrameMarker(const GrabArea& area, int originX, int originY, ScreenImage& image);

// Searches `picture` for a ring around an area of width x height and gives
// the area inside it, in the picture's pixels. False when no whole ring of
// that size is on the picture.
bool locateMarkedArea(const ScreenImage& picture, int width, int height, GrabArea& found);

// Whether the ring around `area` is still on `picture` (a sample of its
// pixels is checked), so a window that moved is searched for again.
bool markerStillAround(const ScreenImage& picture, const GrabArea& area);

// Whether the ring's dashes (a whole dash of each colour in a row or a
// column) show inside `area`: the recorder's own ring lies where the area
// was, as it does for a moment while the compositor lays the windows out
// anew, before the ring is whole at its new place.
bool markerPatternInside(const ScreenImage& picture, const GrabArea& area);
