/*
 * Fits a picture into the client area by the smaller of the two side ratios and centres it between
 * the margins.
 */
#include "preview/preview_geometry.h"

#include <algorithm>
#include <cmath>

PreviewPlacement previewPlacement(int clientWidth, int clientHeight, int pictureWidth,
                                  int pictureHeight) {
  const int areaWidth = clientWidth - 2 * PreviewMargin;
  const int areaHeight = clientHeight - 2 * PreviewMargin;
  PreviewPlacement placement;
  if (areaWidth <= 0 || areaHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
    return placement;
  int width = pictureWidth;
  int height = pictureHeight;
  // A 1000 x 800 client leaves 984 x 784. A 1968 x 784 picture then scales by 0.5 to 984 x 392 and
  // lands at x 8, y 204.
  if (width > areaWidth || height > areaHeight) {
    // Single precision, each side rounded half up.
    const float scale = std::min(static_cast<float>(areaWidth) / static_cast<float>(width),
                                 static_cast<float>(areaHeight) / static_cast<float>(height));
    width = static_cast<int>(std::floor(scale * static_cast<float>(width) + 0.5f));
    height = static_cast<int>(std::floor(scale * static_cast<float>(height) + 0.5f));
    // Keeps rounding from passing the area. A very thin picture can still round to 0 on one side,
    // which the painter treats as nothing to draw.
    width = std::clamp(width, 0, areaWidth);
    height = std::clamp(height, 0, areaHeight);
  }
  placement.width = width;
  placement.height = height;
  placement.x = (areaWidth - width) / 2 + PreviewMargin;
  placement.y = (areaHeight - height) / 2 + PreviewMargin;
  return placement;
}
