#include "project/thumbnail.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>

#include "common/ordered_work.h"
#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "common/worker_threads.h"
#include "image/decoded_images.h"
#include "image/image.h"
#include "image/magick_environment.h"
#include "project/add_images.h"
#include "project/image_sniff.h"

namespace {

// The one read road: through an open regular file (nothing in the name is an
// instruction, a pipe never blocks), upright, within the pixel limit.
// A large JPEG decodes at the smallest scale that still covers twice the
// box, so a 12-megapixel photograph is read with a sixty-fourth of its
// pixels. Smaller pictures are read whole (the hint would enlarge them).
bool readFileIntoWand(MagickWand* wand, const std::string& path, int boxWidth, int boxHeight) {
  const int hint = 2 * std::max(boxWidth, boxHeight);
  ImageHeader header = readImageHeader(path);
  if (header.ok && header.format == "JPEG" && std::min(header.width, header.height) > hint) {
    std::string size = std::to_string(hint) + "x" + std::to_string(hint);
    MagickSetOption(wand, "jpeg:size", size.c_str());
  }
  return readImageForList(wand, path) == 1;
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

// Lays the overlay onto a made thumbnail at (x, y).
bool layOverlay(Thumbnail& image, MagickWand* overlay, int x, int y) {
  WandPtr wand = newWand();
  if (MagickConstituteImage(wand.get(), static_cast<size_t>(image.width), static_cast<size_t>(image.height),
                            "RGBA", CharPixel, image.rgba.data()) == MagickFalse)
    return false;
  MagickCompositeImage(wand.get(), overlay, OverCompositeOp, x, y);
  return exportPixels(wand.get(), image);
}
}  // namespace

namespace {

// Thumbnails made by whoever wrote a frame file from the picture still in
// memory, waiting for the file to be added; each is taken once.
struct RememberedThumbnail {
  std::string path;
  FileState file;
  Thumbnail image;
};
std::mutex rememberedMutex;
std::list<RememberedThumbnail> remembered;
constexpr size_t MaxRemembered = 64;

// The remembered thumbnail of `path`, when the file is still the one it was
// made from.
bool takeRememberedThumbnail(const std::string& path, Thumbnail& out) {
  const FileState file = fileStateOf(path);
  std::lock_guard<std::mutex> lock(rememberedMutex);
  for (auto it = remembered.begin(); it != remembered.end(); ++it) {
    if (it->path != path) continue;
    const bool current = file == it->file;
    if (current) out = std::move(it->image);
    remembered.erase(it);
    return current;
  }
  return false;
}

// The box, the picture centred in it, the overlay and the border.
bool composeThumbnail(MagickWand* wand, int width, int height, MagickWand* overlay, int overlayX,
                      int overlayY, Thumbnail& out) {
  int boxWidth = width - 2, boxHeight = height - 2;
  shrinkIntoBox(wand, boxWidth, boxHeight);
  WandPtr box = filledImage(static_cast<size_t>(boxWidth), static_cast<size_t>(boxHeight), "#FFFFFF");
  long pictureWidth = static_cast<long>(MagickGetImageWidth(wand));
  long pictureHeight = static_cast<long>(MagickGetImageHeight(wand));
  MagickCompositeImage(box.get(), wand, OverCompositeOp, (boxWidth - pictureWidth) / 2,
                       (boxHeight - pictureHeight) / 2);
  if (overlay) MagickCompositeImage(box.get(), overlay, OverCompositeOp, overlayX, overlayY);

  PixelWand* border = NewPixelWand();
  PixelSetColor(border, "#d4d0c8");
  MagickBorderImage(box.get(), border, 1, 1);
  DestroyPixelWand(border);
  return exportPixels(box.get(), out);
}

}  // namespace

void rememberThumbnail(const std::string& path, const uint8_t* rgb, int pictureWidth,
                       int pictureHeight) {
  const FileState file = fileStateOf(path);
  if (!file.ok) return;
  startMagick();
  WandPtr wand = newWand();
  if (MagickConstituteImage(wand.get(), static_cast<size_t>(pictureWidth),
                            static_cast<size_t>(pictureHeight), "RGB", CharPixel, rgb) == MagickFalse)
    return;
  RememberedThumbnail entry{path, file, {}};
  if (!composeThumbnail(wand.get(), ThumbnailSize, ThumbnailSize, nullptr, 0, 0, entry.image)) return;
  std::lock_guard<std::mutex> lock(rememberedMutex);
  remembered.push_back(std::move(entry));
  // Files written but never added (an import that stopped) are forgotten.
  while (remembered.size() > MaxRemembered) remembered.pop_front();
}

WandPtr thumbnailPictureOf(MagickWand* picture) {
  WandPtr copy(CloneMagickWand(picture));
  if (copy) shrinkIntoBox(copy.get(), ThumbnailSize - 2, ThumbnailSize - 2);
  return copy;
}

void rememberThumbnailOf(const std::string& path, MagickWand* picture) {
  const FileState file = fileStateOf(path);
  if (!file.ok) return;
  WandPtr copy(CloneMagickWand(picture));
  RememberedThumbnail entry{path, file, {}};
  if (!copy || !composeThumbnail(copy.get(), ThumbnailSize, ThumbnailSize, nullptr, 0, 0, entry.image))
    return;
  std::lock_guard<std::mutex> lock(rememberedMutex);
  remembered.push_back(std::move(entry));
  while (remembered.size() > MaxRemembered) remembered.pop_front();
}

namespace {

// Decodes the file and makes its thumbnail; no notice. `unreadable` and
// `reason` tell a file the library could not decode.
ThumbnailResult readThumbnail(const std::string& path, int width, int height, MagickWand* overlay,
                              int overlayX, int overlayY, std::string& reason) {
  ThumbnailResult result;
  WandPtr wand = newWand();
  if (!readFileIntoWand(wand.get(), path, width - 2, height - 2)) {
    reason = readFailureText(wand.get(), path);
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

  if (!composeThumbnail(wand.get(), width, height, overlay, overlayX, overlayY, result.image))
    return result;
  result.status = 1;
  return result;
}

void rememberFileThumbnail(const std::string& path) {
  const FileState file = fileStateOf(path);
  if (!file.ok) return;
  std::vector<MessageRequest> dropped;  // a file that fails is reported by its add
  HeldMessages hold(dropped);
  std::string reason;
  ThumbnailResult made = readThumbnail(path, ThumbnailSize, ThumbnailSize, nullptr, 0, 0, reason);
  if (made.status != 1) return;
  std::lock_guard<std::mutex> lock(rememberedMutex);
  remembered.push_back({path, file, std::move(made.image)});
  while (remembered.size() > MaxRemembered) remembered.pop_front();
}

}  // namespace

void ThumbnailStore::clear() {
  images.clear();
  nextIndex = 0;
  forgetDecodedImages();
}

void prepareThumbnails(const std::vector<std::string>& paths) {
  startMagick();
  const int count = static_cast<int>(std::min(paths.size(), MaxRemembered / 2));
  OrderedWork<int> work(
      count, workerThreadCount(),
      [&paths](int index) {
        rememberFileThumbnail(paths[static_cast<size_t>(index)]);
        return index;
      },
      [] { return false; });
  for (int index = 0; index < count; ++index) work.take(index);
}

ThumbnailResult makeThumbnail(const std::string& path, int width, int height,
                              const std::string& vendorHost, MagickWand* overlay, int overlayX,
                              int overlayY) {
  startMagick();
  ThumbnailResult result;
  // A remembered thumbnail gets the overlay where it would have gone inside
  // the border.
  if (width == ThumbnailSize && height == ThumbnailSize && takeRememberedThumbnail(path, result.image) &&
      (!overlay || layOverlay(result.image, overlay, overlayX + 1, overlayY + 1))) {
    result.status = 1;
    return result;
  }
  std::string reason;
  result = readThumbnail(path, width, height, overlay, overlayX, overlayY, reason);
  if (result.unreadable) {
    // The file passed the type check but does not decode: report it and let
    // the caller go on with the next file.
    appendNotice(format(tx("图片读取失败@生成缩略图：\n\n%s %s %lu %s\n\n%s"), "image", "unknown", 1094UL,
                        reason.c_str(), contactVendorText(vendorHost).c_str()));
  }
  return result;
}
