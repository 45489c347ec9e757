// Where the preview window paints its picture: scaled down (never up) to fit
// inside an 8-pixel margin, centred; the black frame lies one pixel outside.
#pragma once

inline constexpr int PreviewMargin = 8;

struct PreviewPlacement {
  int x = 0, y = 0;           // the picture's top-left corner in the client area
  int width = 0, height = 0;  // its size on screen; 0 when nothing can be drawn
};

PreviewPlacement previewPlacement(int clientWidth, int clientHeight, int pictureWidth,
                                  int pictureHeight);
