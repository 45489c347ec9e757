/*
 * Encodes a white pixel as JPEG and copies the bytes into a vector, so they outlive the wand and
 * the library's buffer.
 */
#include "preview/preview_data.h"

#include "image/image.h"

namespace {

std::vector<unsigned char> makeBlankPicture() {
  WandPtr wand = solidImage(1, 1, "#ffffff");
  if (!wand) return {};
  MagickSetImageFormat(wand.get(), "JPEG");
  size_t size = 0;
  MagickBytes bytes(MagickGetImageBlob(wand.get(), &size));
  if (!bytes) return {};
  return std::vector<unsigned char>(bytes.get(), bytes.get() + size);
}

}  // namespace

const std::vector<unsigned char>& blankPreviewPicture() {
  // Initialised once even if threads race here; an empty result is kept too and not tried again.
  static const std::vector<unsigned char> picture = makeBlankPicture();
  return picture;
}
