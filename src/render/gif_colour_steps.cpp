/*
 * Applies single colour and format steps to a frame's wand in place. Each library call's outcome
 * goes to wandFailure with the name of the operation, and the text that gives is returned to the
 * caller.
 */
#include "render/gif_colour_steps.h"

#include "common/text.h"
#include "render/gif_pipeline.h"

std::string posterize(MagickWand* frame, int levels) {
  if (levels <= 0) return "";
  // Six levels give the map "o8x8,6".
  const std::string map = format("o8x8,%d", levels);
  return wandFailure(frame, MagickOrderedPosterizeImage(frame, map.c_str()) != MagickFalse,
                     "MagickOrderedPosterizeImage()");
}

std::string quantise(MagickWand* frame, int colourCount, size_t treeDepth) {
  const MagickBooleanType done =
      MagickQuantizeImage(frame, static_cast<size_t>(colourCount), MagickGetImageColorspace(frame),
                          treeDepth, MagickFalse, MagickFalse);
  return wandFailure(frame, done != MagickFalse, "MagickQuantizeImage()");
}

std::string markAsGif(MagickWand* frame) {
  if (MagickSetImageFormat(frame, "GIF") == MagickFalse)
    return wandFailure(frame, false, "MagickSetImageFormat()");
  return wandFailure(frame, MagickSetImageFilename(frame, "") != MagickFalse,
                     "MagickSetImageFilename()");
}

std::string roundTripThroughGif(MagickWand* frame) {
  size_t length = 0;
  // Encodes in the image's current format, so markAsGif has to come before this step for the
  // palette to be the GIF encoder's.
  unsigned char* blob = MagickGetImageBlob(frame, &length);
  if (!blob || length == 0) {
    if (blob) MagickRelinquishMemory(blob);
    return wandFailure(frame, false, "MagickGetImageBlob()");
  }
  // Reading adds images to those a wand already holds, so without this the old frame would stay
  // beside the new one. After it the original pixels exist only in the blob, and a failed read
  // leaves no frame to fall back on.
  ClearMagickWand(frame);
  const MagickBooleanType read = MagickReadImageBlob(frame, blob, length);
  MagickRelinquishMemory(blob);
  return wandFailure(frame, read != MagickFalse, "MagickReadImageBlob()");
}

std::string setLoop(MagickWand* frame, int loop) {
  const std::string value = format("%d", loop);
  return wandFailure(frame, MagickSetImageProperty(frame, "loop", value.c_str()) != MagickFalse,
                     "MagickSetImageProperty()");
}
