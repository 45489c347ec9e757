/*
 * Reads one in-memory image into a wand, reduces its colours when a count is set, and prepares
 * input that is not JPEG for JPEG compression.
 */
#include "video/mp4_frame_source.h"

#include "image/magick_error.h"

WandPtr EncodedImageSource::prepareFrame(int index) {
  const EncodedImage& bytes = images_.at(static_cast<size_t>(index));
  WandPtr wand = newWand();
  if (bytes.empty() || MagickReadImageBlob(wand.get(), bytes.data(), bytes.size()) == MagickFalse) {
    showMagickError(takeWandException(wand.get()));
    return nullptr;
  }
  if (colourCount_ > 0)
    MagickQuantizeImage(wand.get(), static_cast<size_t>(colourCount_),
                        MagickGetImageColorspace(wand.get()), 0, MagickFalse, MagickFalse);
  char* imageFormat = MagickGetImageFormat(wand.get());
  bool isJpeg = imageFormat && std::string(imageFormat) == "JPEG";
  if (imageFormat) MagickRelinquishMemory(imageFormat);
  // Bytes that arrived as JPEG keep the compression settings they were read with; PNG bytes, for
  // example, get quality 91.
  if (!isJpeg) {
    MagickSetImageCompression(wand.get(), JPEGCompression);
    MagickSetImageCompressionQuality(wand.get(), 91);
  }
  return wand;
}

double recordingFrameDelay(int framesPerSecond) {
  return 100.0 / framesPerSecond / 100.0 + 0.00012;
}
