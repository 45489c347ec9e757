// Image fixtures made at test time, in a temporary folder of the test's own.
#pragma once

#include <cstdint>

#include <string>
#include <vector>

#include "image/wand.h"

// Starts the image library once for the test program, with the program's own
// configuration folder inside a temporary folder (PELORIN_GIF_CONFIG_DIR).
void startMagickForTests();
// The temporary folder's free space just before and just after
// startMagickForTests made the library's policy from it (other programs on
// the machine change it meanwhile).
struct FreeSpaceSeen {
  uint64_t before = 0;
  uint64_t after = 0;
};
FreeSpaceSeen freeSpaceAroundMagickStart();

// A fresh temporary folder (mode 0700), removed at exit.
std::string makeTestFolder();

// Runs ImageMagick's `convert` with the given arguments (test-made paths
// only); true on exit status 0.
bool runConvert(const std::string& arguments);

// A file holding exactly these bytes.
void writeBytes(const std::string& path, const std::string& bytes);

// One pixel's channels, 0..65535; alpha 65535 is opaque.
struct Rgba {
  double red, green, blue, alpha;
};
Rgba pixelAt(MagickWand* wand, long x, long y);

// A JPEG whose upright picture is `width` x `height`, red in its top-left
// quarter and blue elsewhere, stored turned the way a camera stores it for
// EXIF orientation 1, 3, 6 or 8, with that tag in an APP1 segment.
std::string makeOrientedJpeg(const std::string& folder, const std::string& name, int width,
                             int height, int orientation);
// The same with the tag stored as an EXIF integer `exifType` (1 BYTE, 3 SHORT,
// 4 LONG, 6 SBYTE, 8 SSHORT, 9 SLONG), in a little- or big-endian TIFF block.
std::string makeOrientedJpeg(const std::string& folder, const std::string& name, int width,
                             int height, int orientation, int exifType, bool littleEndian);
// True when the upright picture of makeOrientedJpeg is what the wand shows
// (scaled to its size): red at the top-left quarter's middle, blue at the
// bottom-right quarter's.
bool looksUpright(MagickWand* wand);

// Every pixel of an encoded picture as 0xRRGGBB, with its size; empty when
// it does not decode.
std::vector<uint32_t> decodedRgbPixels(const std::vector<uint8_t>& bytes, int& width, int& height);
