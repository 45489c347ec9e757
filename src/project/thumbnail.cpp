#include "project/thumbnail.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/services.h"
#include "common/text.h"
#include "project/add_images.h"
#include "project/image_sniff.h"
#include "render/image.h"
#include "render/magick_environment.h"

namespace {

// The one read road: through an open regular file (nothing in the name is an
// instruction, a pipe never blocks), upright, within the pixel limit.
bool readFileIntoWand(MagickWand* wand, const std::string& path) {
  return readImage(wand, path) == 1;
}

std::string formatName(MagickWand* wand) {
  char* name = MagickGetImageFormat(wand);
  std::string text = name ? name : "";
  if (name) MagickRelinquishMemory(name);
  return text;
}

WandPtr filledImage(size_t width, size_t height, const char* colour) {
  WandPtr image = newWand();
  PixelWand* pixel = NewPixelWand();
  PixelSetColor(pixel, colour);
  MagickNewImage(image.get(), width, height, pixel);
  DestroyPixelWand(pixel);
  return image;
}

// Integer arithmetic as the list has always done it: portrait pictures are
// fitted by height, the others by width, never below 1 pixel.
void shrinkIntoBox(MagickWand* wand, int boxWidth, int boxHeight) {
  long width = static_cast<long>(MagickGetImageWidth(wand));
  long height = static_cast<long>(MagickGetImageHeight(wand));
  if (width <= boxWidth && height <= boxHeight) return;
  long newWidth, newHeight;
  if (width / height == 0) {
    newWidth = std::max(1L, boxHeight * width / height);
    newHeight = boxHeight;
  } else {
    newWidth = boxWidth;
    newHeight = std::max(1L, boxWidth * height / width);
  }
  MagickThumbnailImage(wand, static_cast<size_t>(newWidth), static_cast<size_t>(newHeight));
}

bool exportPixels(MagickWand* wand, Thumbnail& out) {
  out.width = static_cast<int>(MagickGetImageWidth(wand));
  out.height = static_cast<int>(MagickGetImageHeight(wand));
  out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
  if (out.rgba.empty()) return false;
  return MagickExportImagePixels(wand, 0, 0, out.width, out.height, "RGBA", CharPixel,
                                 out.rgba.data()) == MagickTrue;
}
}  // namespace

ThumbnailResult makeThumbnail(const std::string& path, int width, int height,
                              const std::string& vendorHost, MagickWand* overlay, int overlayX,
                              int overlayY) {
  startMagick();
  ThumbnailResult result;
  WandPtr wand = newWand();
  if (!readFileIntoWand(wand.get(), path)) {
    // The file passed the type check but does not decode: report it and let
    // the caller go on with the next file.
    std::string reason = readFailureText(wand.get(), path);
    appendNotice(format("图片读取失败@生成缩略图：\n\n%s %s %lu %s\n\n%s", "image", "unknown", 1094UL,
                        reason.c_str(), contactVendorText(vendorHost).c_str()));
    result.unreadable = true;
    return result;
  }
  if (MagickGetImageDelay(wand.get()) > 0 && MagickGetNumberImages(wand.get()) > 1) {
    result.status = -1;
    return result;
  }
  std::string format = formatName(wand.get());
  if (format == "PSD") MagickSetFirstIterator(wand.get());
  if (MagickGetImageAlphaChannel(wand.get()) == MagickTrue && format == "BMP")
    MagickSetImageAlphaChannel(wand.get(), DeactivateAlphaChannel);
  if (MagickGetImageColorspace(wand.get()) == CMYKColorspace)
    MagickTransformImageColorspace(wand.get(), sRGBColorspace);

  int boxWidth = width - 2, boxHeight = height - 2;
  shrinkIntoBox(wand.get(), boxWidth, boxHeight);
  WandPtr box = filledImage(static_cast<size_t>(boxWidth), static_cast<size_t>(boxHeight), "#FFFFFF");
  long pictureWidth = static_cast<long>(MagickGetImageWidth(wand.get()));
  long pictureHeight = static_cast<long>(MagickGetImageHeight(wand.get()));
  MagickCompositeImage(box.get(), wand.get(), OverCompositeOp, (boxWidth - pictureWidth) / 2,
                       (boxHeight - pictureHeight) / 2);
  if (overlay) MagickCompositeImage(box.get(), overlay, OverCompositeOp, overlayX, overlayY);

  PixelWand* border = NewPixelWand();
  PixelSetColor(border, "#d4d0c8");
  MagickBorderImage(box.get(), border, 1, 1);
  DestroyPixelWand(border);
  if (!exportPixels(box.get(), result.image)) return result;
  result.status = 1;
  return result;
}
