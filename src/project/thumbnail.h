// The 82 x 82 thumbnails of the frame list rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/wand.h"

inline constexpr int ThumbnailSize = 82;

// Pixels as rows of R, G, B, A bytes, top row first.
struct Thumbnail {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

struct ThumbnailResult {
  int status = 0;           // 1 made, 0 none, -1 the file holds an animation
  bool unreadable = false;  // the library could not decode the file (notice written)
  Thumbnail image;
};

// Reads the image, fits it into the white (W-2) x (H-2) box, lays the
// optional overlay on top at (x, y) and frames it with a 1-pixel border.
// A file the library cannot decode is reported as a notice, with the site's
// host name in the text, and gives status 0.
ThumbnailResult makeThumbnail(const std::string& path, int width, int height,
                              const std::string& vendorHost, MagickWand* overlay = nullptr,
                              int overlayX = 0, int overlayY = 0);

// Makes the list thumbnail of a frame file just written from a picture still
// in memory (RGB bytes, rows top first, already about the box's size), so that
// adding the file soon after does not decode it again. Kept while the file
// stays as it is; a file never added is forgotten after a while. Safe to
// call from any thread.
void rememberThumbnail(const std::string& path, const uint8_t* rgb, int pictureWidth,
                       int pictureHeight);

// The same from a picture in memory at any size, as reading the file would
// make it (the picture itself is left as it is).
void rememberThumbnailOf(const std::string& path, MagickWand* picture);

// A copy of the picture shrunk as its thumbnail shrinks it (null when it
// cannot be copied). Pictures mixed at this size give the thumbnail of
// their mix, without mixing them at full size.
WandPtr thumbnailPictureOf(MagickWand* picture);

// Makes the list thumbnails of the first files of `paths` (as many as are
// kept) on the pool and remembers them, so that adding the files one by one
// afterwards finds them made. A file that fails is left to its add, which
// reports it in turn.
void prepareThumbnails(const std::vector<std::string>& paths);

// The list control's image list: thumbnails in the order they were added,
// and the index the next one will get.
struct ThumbnailStore {
  std::vector<Thumbnail> images;
  int nextIndex = 0;

  // Empties the list and resets the counter (removing all frames); the
  // pictures kept for the removed frames' renders are let go too.
  void clear();
};

// The 16 x 16 marker laid on the thumbnails of transition frames: its
// built-in PNG bytes, decoded once and kept. decodeTransitionMarker() decodes
// `png` as the kept marker and says whether the image library could (on
// failure no marker is kept); start-up calls it.
std::string_view transitionMarkerPng();
bool decodeTransitionMarker(std::string_view png = transitionMarkerPng());
// A copy of the kept marker (decoding the built-in one first when nothing
// decoded it yet), or null when it cannot be decoded.
WandPtr transitionMarkerImage();
