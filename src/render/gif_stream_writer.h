// Writes an animated GIF one frame at a time, so that a frame can be released
// once it is on disk. Each frame is encoded alone by the image library's GIF
// writer and its blocks are joined into one file as the library's writer
// joins a whole sequence: the first frame's colour table is the file's, a
// later frame gets its own table only where its colours differ, and the
// repetition count follows the first frame's control block.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <wand/MagickWand.h>

// One frame encoded alone by the library, ready to be joined into the file.
// Encoding needs nothing but the frame, so frames are encoded on several
// threads while the file takes them in order.
struct EncodedGifFrame {
  std::vector<unsigned char> gif;  // the single-frame file
  size_t colours = 0;              // the frame's palette entries
  size_t iterations = 0;           // the frame's repetition count
  std::string failure;             // "" when it went well
};
EncodedGifFrame encodeGifFrame(MagickWand* frame);

class GifStreamWriter {
public:
  // `frameCount` frames go to `file` (a one-frame file gets no repetition
  // count, as the library writes it).
  GifStreamWriter(std::FILE* file, int frameCount);

  // Appends the next frame: a palette image with its delay, disposal and
  // page set; the first frame also carries the repetition count. "" or the
  // failure's text.
  std::string append(MagickWand* frame);
  // The same for a frame encoded beforehand (its failure, if any, is returned).
  std::string append(const EncodedGifFrame& frame);
  // Ends the file once every frame is in.
  std::string finish();

private:
  std::string put(const unsigned char* data, size_t length);

  std::FILE* file_;
  int frameCount_;
  int written_ = 0;
  std::array<uint8_t, 768> globalTable_{};
};
