#include "image/picture_difference.h"

#include <algorithm>

#include "image/image.h"
#include "image/wand.h"

double pictureDifference(const std::string& pathA, const std::string& pathB) {
  if (pathA == pathB) return 0;
  WandPtr a = newWand();
  WandPtr b = newWand();
  if (readImage(a.get(), pathA) != 1 || readImage(b.get(), pathB) != 1) return 1;
  if (MagickGetImageWidth(a.get()) != MagickGetImageWidth(b.get()) ||
      MagickGetImageHeight(a.get()) != MagickGetImageHeight(b.get()))
    return 1;
  double distortion = 1;
  WandPtr compared(MagickCompareImages(a.get(), b.get(), MeanAbsoluteErrorMetric, &distortion));
  if (!compared) return 1;
  // The library gives the mean error of the channels already as a share of the range.
  return std::min(std::max(distortion, 0.0), 1.0);
}
