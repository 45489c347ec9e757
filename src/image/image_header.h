// Sizes read from an image file's own bytes, by the rules its decoder
// follows, so that the size the program checks is the size the decoder
// will make.
#pragma once

#include <cstdio>
#include <string>

struct ImageHeader {
  bool ok = false;
  std::string format;  // "BMP", "JPEG", "GIF" or "PNG"
  int width = 0;
  int height = 0;
  long long size = 0;  // bytes
  // The EXIF orientation of a JPEG (1..8; 1 when it has none). width and
  // height are those of the upright picture, as every read gives it.
  int orientation = 1;
};

// The header of an open file (read from its start; the position moves).
ImageHeader imageHeaderOf(std::FILE* file);

// The format the first bytes show by each decoder's full signature:
// "JPEG", "PNG", "GIF", "BMP", or "" for anything else (TIFF, SVG, text...),
// which the program never hands to the library.
std::string sniffedImageFormat(std::FILE* file);

// The pictures a GIF will make, walked the way its decoder walks it (unknown
// bytes between blocks are skipped, a cut file ends the walk).
struct GifLayout {
  long long frames = 0;
  long long framePixels = 0;    // all frames' own areas added up
  long long canvasWidth = 0;    // the logical screen, grown to every frame's extent
  long long canvasHeight = 0;
};
// False when the file is no GIF.
bool readGifLayout(std::FILE* file, GifLayout& layout);
