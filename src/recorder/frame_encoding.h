// Turns a grabbed picture into the encoded image a recording holds.
#pragma once

#include "recorder/screen_grabber.h"
#include "video/mp4_frame_source.h"

enum class RecordFormat { Jpeg, Png };

// recordFileFormat 0 is JPEG, any other value PNG.
RecordFormat recordFormatOf(int recordFileFormat);

// The picture as a JPEG (with `jpegQuality` when it lies in 1..100, else the
// library's default) or a PNG file image. Empty when the library failed.
EncodedImage encodeFrame(const ScreenImage& image, RecordFormat format, int jpegQuality);
