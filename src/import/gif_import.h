// Expanding an animated GIF into frames of the FrameList.
#pragma once

#include <string>

#include "project/add_images.h"

struct GifImportResult {
  bool readOk = false;  // false: the file could not be read (message shown)
  bool complete = false;  // every frame was written and offered to the list
  int added = 0;        // frames added to the FrameList
};

// Coalesces the animation, writes every frame as a PNG file into the
// WorkFolder and adds it at `index` (-1 appends; otherwise the index grows
// with each added frame) with the frame's own display time.
GifImportResult importGifFrames(AddContext& context, int index, const std::string& path);

// A GIF frame's delay in hundredths of a second as seconds; 0 gives 0.1.
float gifFrameSeconds(size_t delayHundredths);
