// The cross-fade of two pictures of one size, computed on 16-bit copies of
// their pixels as the image library's own "over" composite of the earlier
// picture, faded, on the later one: the same rounding at every step, so the
// result is the library's to the last bit, in a fraction of its time and
// memory (the library works on whole 16-bit pictures, copying each twice).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/wand.h"

// A picture's pixels, 16 bits a channel, red, green, blue and alpha.
struct Pixels16 {
  size_t width = 0, height = 0;
  bool alpha = false;  // whether the picture has an alpha channel at all
  std::vector<uint16_t> rgba;
};

// False when the library cannot hand out the pixels.
bool exportPixels16(MagickWand* wand, Pixels16& out);

// Row `y` of `earlier` faded to `weight` (its alpha multiplied by it, or
// set to it when it has none) over `later`, 8 bits a channel, into `out`:
// RGBA when `later` has alpha, else RGB (the result is opaque wherever
// `later` is). The pictures have one size.
void fadeOverRow(const Pixels16& earlier, const Pixels16& later, double weight, size_t y, uint8_t* out);
