// The prepared animation of a preview: every frame rendered once as JPEG
// bytes, with its display time. Made by the preparation, consumed by playback.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <wand/MagickWand.h>

// Bytes handed out by the image library go back to it.
struct MagickBytesDeleter {
  void operator()(unsigned char* bytes) const {
    if (bytes) MagickRelinquishMemory(bytes);
  }
};
using MagickBytes = std::unique_ptr<unsigned char, MagickBytesDeleter>;

struct PreviewFrame {
  MagickBytes image;  // JPEG bytes
  size_t size = 0;    // their length
  float delay = 0;    // display time in seconds, as the frame's delay narrowed to float
};

struct PreviewData {
  std::vector<PreviewFrame> frames;  // room for every frame of the list when preparation began
  int count() const { return static_cast<int>(frames.size()); }
};

// The JPEG bytes of a 1 x 1 white image, shown while the first frame loads;
// made on first use and kept for the program's life. Empty when the image
// library could not make it (its error has been shown).
const std::vector<unsigned char>& blankPreviewPicture();
