// Cropping frames: the cropped pictures become new frame files in the
// program's frame folder and the rows point at them; the original files are
// only read.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/new_files.h"
#include "project/add_images.h"
#include "project/thumbnail.h"

struct CropRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// The rectangle cut to a picture of `width` x `height` (empty when nothing
// of it lies inside).
CropRect clampCrop(const CropRect& rect, int width, int height);
// The rectangle between two points dragged over a picture (either corner
// first), cut to the picture.
CropRect cropFromCorners(int x1, int y1, int x2, int y2, int width, int height);

// The rectangle moved by (dx, dy), kept whole inside the picture.
CropRect moveCrop(const CropRect& rect, int dx, int dy, int width, int height);

// The frame's picture for the crop dialog, scaled down to fit into
// `boxWidth` x `boxHeight` (never up), with its full size; false after the
// read-error message was shown.
struct CropPreview {
  Thumbnail picture;  // RGBA, rows top first
  int fullWidth = 0;
  int fullHeight = 0;
};
bool makeCropPreview(const std::string& path, int boxWidth, int boxHeight, CropPreview& out);

// Crops the pictures of `rows` (each to the rectangle cut to its own size)
// into new PNG frame files made by `newFile` (a path, open for writing) and
// points the rows at them with new thumbnails. When one fails, its message is
// shown and the list stays as it was (the files made so far are removed).
// Gives how many frames were cropped.
using NewFrameFile = std::function<NewFile(std::string& path)>;
int cropFrames(AddContext& context, const std::vector<int>& rows, const CropRect& rect,
               const NewFrameFile& newFile);
// The same into the run's frame folder.
int cropFrames(AddContext& context, const std::vector<int>& rows, const CropRect& rect);
