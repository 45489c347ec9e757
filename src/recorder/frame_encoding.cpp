#include "recorder/frame_encoding.h"

#include "image/magick_environment.h"
#include "image/wand.h"

RecordFormat recordFormatOf(int recordFileFormat) {
  return recordFileFormat != 0 ? RecordFormat::Png : RecordFormat::Jpeg;
}

EncodedImage encodeFrame(const ScreenImage& image, RecordFormat format, int jpegQuality) {
  if (image.width <= 0 || image.height <= 0) return {};
  startMagick();
  WandPtr wand = newWand();
  // The pixels go in as they are: no file image to write and parse again.
  if (MagickConstituteImage(wand.get(), static_cast<size_t>(image.width),
                            static_cast<size_t>(image.height), "BGRP", CharPixel,
                            image.pixels.data()) == MagickFalse)
    return {};
  // 8 bits a channel, as grabbed (a PNG would otherwise hold 16).
  MagickSetImageDepth(wand.get(), 8);
  MagickSetImageFormat(wand.get(), format == RecordFormat::Png ? "PNG" : "JPEG");
  if (format == RecordFormat::Jpeg && jpegQuality >= 1 && jpegQuality <= 100) {
    MagickSetImageCompression(wand.get(), JPEGCompression);
    MagickSetImageCompressionQuality(wand.get(), static_cast<size_t>(jpegQuality));
  }
  size_t length = 0;
  unsigned char* blob = MagickGetImageBlob(wand.get(), &length);
  if (!blob) return {};
  EncodedImage bytes(blob, blob + length);
  MagickRelinquishMemory(blob);
  return bytes;
}
