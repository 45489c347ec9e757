/*
 * Cuts frames' pictures to a rectangle and supplies the rectangle arithmetic and scaled preview
 * for choosing it. cropFrames works in two passes: cropOne first loads, cuts, writes and
 * thumbnails each picture while the list stays untouched, then the rows are switched to the new
 * files. That order lets a failure in the first pass be undone by deleting files alone. Rectangles
 * are in full-size picture pixels, with the right and bottom edges exclusive.
 */
#include "project/crop_frames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "image/image.h"
#include "image/wand.h"
#include "project/frame_files.h"
#include "project/thumbnail.h"

namespace {

// A cropped picture waiting to take its row's place.
struct CroppedFrame {
  // Index into context.frames, looked up again in the second pass; the list must not be reordered
  // in between.
  int row = 0;
  std::string path;
  Thumbnail thumbnail;
};

bool writeCropped(MagickWand* picture, const NewFrameFile& newFile, std::string& path) {
  NewFile file = newFile(path);
  // The order matters: the picture is written only to a valid file, and closing counts as part of
  // success, so an error reported at close also fails the frame.
  if (!file.valid() || writeImageTo(picture, file.fd(), "PNG") != 1 || !file.close()) {
    // Saved at once, since discard and the message code may overwrite errno.
    const int error = errno;
    if (file.valid()) file.discard();
    showMessage(format(tx("无法写入文件:\r\n%s: %s"), path.c_str(), std::strerror(error)),
                tx(titles::Error), MessageIcon::Error);
    return false;
  }
  return true;
}

bool cropOne(const AddContext& context, const FrameEntry& entry, const CropRect& rect,
             const NewFrameFile& newFile, CroppedFrame& out) {
  WandPtr picture = loadFrameImage(entry.sourcePath);
  if (!picture) return false;
  // Each picture is cut by its own size: a 200 x 200 rectangle at (700, 500) leaves 100 x 100 of
  // an 800 x 600 picture, and a picture lying wholly outside it makes the crop fail.
  const CropRect cut = clampCrop(rect, static_cast<int>(MagickGetImageWidth(picture.get())),
                                 static_cast<int>(MagickGetImageHeight(picture.get())));
  if (cut.empty()) return false;
  MagickCropImage(picture.get(), static_cast<size_t>(cut.width), static_cast<size_t>(cut.height),
                  cut.x, cut.y);
  // ImageMagick keeps the old canvas size and offset after a crop; without this reset they could
  // be written into the PNG.
  MagickSetImagePage(picture.get(), 0, 0, 0, 0);
  if (!writeCropped(picture.get(), newFile, out.path)) return false;
  WandPtr marker = entry.isTransition ? transitionMarkerImage() : nullptr;
  ThumbnailResult thumbnail = makeThumbnail(out.path, ThumbnailSize, ThumbnailSize,
                                            context.vendorHost, marker.get(), 1, 0);
  // The caller has not yet recorded this file, so it must be removed here when its thumbnail
  // fails.
  if (thumbnail.status != 1) {
    std::remove(out.path.c_str());
    return false;
  }
  out.thumbnail = std::move(thumbnail.image);
  return true;
}

}  // namespace

bool makeCropPreview(const std::string& path, int boxWidth, int boxHeight, CropPreview& out) {
  WandPtr picture = loadFrameImage(path);
  if (!picture) return false;
  out.fullWidth = static_cast<int>(MagickGetImageWidth(picture.get()));
  out.fullHeight = static_cast<int>(MagickGetImageHeight(picture.get()));
  if (out.fullWidth <= 0 || out.fullHeight <= 0) return false;
  // The 1.0 keeps small pictures from being enlarged. A 4000 x 1000 picture in a 400 x 300 box
  // takes the smaller of 0.1 and 0.3 and becomes 400 x 100.
  const double scale = std::min({1.0, static_cast<double>(boxWidth) / out.fullWidth,
                                 static_cast<double>(boxHeight) / out.fullHeight});
  // A very flat or narrow picture could round down to 0 pixels, so each side is kept at 1 or more.
  const int width = std::max(1, static_cast<int>(out.fullWidth * scale));
  const int height = std::max(1, static_cast<int>(out.fullHeight * scale));
  if (width != out.fullWidth || height != out.fullHeight)
    MagickResizeImage(picture.get(), static_cast<size_t>(width), static_cast<size_t>(height),
                      LanczosFilter, 1.0);
  out.picture.width = width;
  out.picture.height = height;
  // Four bytes per pixel; the buffer must have its full size before the export writes into it.
  out.picture.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  return MagickExportImagePixels(picture.get(), 0, 0, static_cast<size_t>(width),
                                 static_cast<size_t>(height), "RGBA", CharPixel,
                                 out.picture.rgba.data()) == MagickTrue;
}

CropRect clampCrop(const CropRect& rect, int width, int height) {
  CropRect cut;
  cut.x = std::clamp(rect.x, 0, std::max(width, 0));
  cut.y = std::clamp(rect.y, 0, std::max(height, 0));
  // The far edge is taken from the uncut rect.x, so the part left of the picture is lost, not
  // shifted in: x = -10 with width 50 gives x = 0 and width 40.
  cut.width = std::min(rect.x + rect.width, width) - cut.x;
  cut.height = std::min(rect.y + rect.height, height) - cut.y;
  if (cut.empty()) return CropRect{};
  return cut;
}

CropRect cropFromCorners(int x1, int y1, int x2, int y2, int width, int height) {
  CropRect rect{std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)};
  return clampCrop(rect, width, height);
}

CropRect moveCrop(const CropRect& rect, int dx, int dy, int width, int height) {
  CropRect moved = rect;
  // The size is limited first because the furthest allowed position depends on it: a rectangle 100
  // wide at x = 50, moved by 500 in a picture 400 wide, stops at 300.
  moved.width = std::min(rect.width, width);
  moved.height = std::min(rect.height, height);
  moved.x = std::clamp(rect.x + dx, 0, std::max(width - moved.width, 0));
  moved.y = std::clamp(rect.y + dy, 0, std::max(height - moved.height, 0));
  return moved;
}

int cropFrames(AddContext& context, const std::vector<int>& rows, const CropRect& rect,
               const NewFrameFile& newFile) {
  std::vector<CroppedFrame> cropped;
  for (int row : rows) {
    const FrameEntry* entry = context.frames.at(row);
    if (!entry) continue;
    CroppedFrame frame;
    frame.row = row;
    if (!cropOne(context, *entry, rect, newFile, frame)) {
      // The failing frame has left no entry in this list; only the files of earlier rows are
      // removed here.
      for (const CroppedFrame& made : cropped) std::remove(made.path.c_str());
      return 0;
    }
    cropped.push_back(std::move(frame));
  }
  for (CroppedFrame& frame : cropped) {
    FrameEntry* entry = context.frames.at(frame.row);
    context.thumbnails.images.push_back(std::move(frame.thumbnail));
    // The new thumbnail goes at the end and nextIndex follows the size: with 7 images stored, the
    // row gets index 7 and nextIndex becomes 8. Existing indexes stay valid because nothing is
    // taken out.
    context.thumbnails.nextIndex = static_cast<int>(context.thumbnails.images.size());
    entry->sourcePath = frame.path;
    entry->thumbnailIndex = context.thumbnails.nextIndex - 1;
    context.frames.notifyChanged(frame.row, frame.row);
  }
  return static_cast<int>(cropped.size());
}

int cropFrames(AddContext& context, const std::vector<int>& rows, const CropRect& rect) {
  return cropFrames(context, rows, rect,
                    [](std::string& path) { return createFrameFile("png", path); });
}
