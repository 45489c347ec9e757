// The only road between the program and the image library.
#pragma once

#include <string>

#include "project/frame_list.h"
#include "render/font_table.h"
#include "render/output_settings.h"
#include "render/wand.h"

enum class RenderMode { GifMode, JpegMode };

struct ImageHeader {
  bool ok = false;
  std::string format;  // "BMP", "JPEG", "GIF" or "PNG"
  int width = 0;
  int height = 0;
  long long size = 0;  // bytes
};

// 1 on success (the image is then stripped, BMP alpha off, CMYK -> sRGB);
// otherwise the library's result.
int readImage(MagickWand* wand, const std::string& path);
int writeImage(MagickWand* wand, const std::string& path);
ImageHeader readImageHeader(const std::string& path);
// A prepared image, or null after the read-error message was shown.
WandPtr loadFrameImage(const std::string& path);
bool isCmykImage(const std::string& path);
WandPtr solidImage(int width, int height, const std::string& colour);
// Consumes `image`; returns an image of exactly width x height.
WandPtr fitToCanvas(int width, int height, WandPtr image, const std::string& colour);

// Everything the render step reads besides the frame itself.
struct RenderContext {
  const OutputSettings& output;
  const FontFileTable& fonts;
};

// The finished output frame, or null when the frame's file could not be read
// (the message has been shown). Safe to call for different frames on
// different threads at once.
WandPtr renderFrame(const FrameEntry& entry, RenderMode mode, const RenderContext& context);
