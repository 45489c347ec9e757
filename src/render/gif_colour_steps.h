// The colour steps of a GIF frame, shared by the GIF jobs. Each works on one
// frame's own wand and gives the library's error ("" when it went well), so
// that it can run on any thread.
#pragma once

#include <cstddef>
#include <string>

#include "image/wand.h"

// Ordered dithering with the 8 x 8 threshold map, `levels` per channel; 0 is off.
std::string posterize(MagickWand* frame, int levels);

// Reduces the frame to `colourCount` colours in its own colourspace, without
// dithering; `treeDepth` 0 lets the library choose.
std::string quantise(MagickWand* frame, int colourCount, size_t treeDepth);

// Written alone, the library takes an image's format from its source file
// name (a PNG frame would come out as a PNG), so each frame is marked as GIF
// and loses that name.
std::string markAsGif(MagickWand* frame);

// Colour " 默认": the GIF encoder's own palette reduction, applied by encoding
// the frame in memory and reading it back.
std::string roundTripThroughGif(MagickWand* frame);

// The first frame's "loop" property: 0 for ever, else the number of plays.
std::string setLoop(MagickWand* frame, int loop);
