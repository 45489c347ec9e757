/*
 * Builds the strings shown for the frame list and its selection, and works out which caption
 * windows appear and where. Image details take one of two routes, a cheap header read or a full
 * load through the image library, and both end in the same size formatter. Nothing is kept between
 * calls: each result comes from the arguments, the file or the frame list as it stands.
 */
#include "project/status_texts.h"

#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "image/wand.h"
#include "platform/file_helpers.h"
#include "project/frame_delay.h"

namespace {
std::string infoText(int width, int height, const std::string& format, long long size) {
  // The parameter `format` hides the function of that name, hence the `::` on the calls here.
  if (size < 1024)
    return ::format(tx("尺寸: %d x %d, 类型: %s 图片, 大小: %lld 字节"), width, height, format.c_str(),
                    size);
  // 1048575 is one byte short of 1 MB; 1536 bytes shows as 1.5 KB.
  if (size <= 1048575)
    return ::format(tx("尺寸: %d x %d, 类型: %s 图片, 大小: %0.1f KB"), width, height, format.c_str(),
                    static_cast<double>(size) / 1024);
  return ::format(tx("尺寸: %d x %d, 类型: %s 图片, 大小: %0.1f MB"), width, height, format.c_str(),
                  static_cast<double>(size) / 1048576);
}
}  // namespace

std::string frameCountText(int rows) { return format(tx("%d 张图片"), rows); }

std::string imageInfoText(const ImageHeader& header) {
  return infoText(header.width, header.height, header.format, header.size);
}

std::string selectedImageInfoText(const std::string& path) {
  ImageHeader header = readImageHeader(path);
  if (header.ok) return imageInfoText(header);
  WandPtr wand = newWand();
  if (readImage(wand.get(), path) == 1) {
    // The library allocates this string, so it is copied before being released.
    char* name = MagickGetImageFormat(wand.get());
    std::string format = name ? name : "";
    if (name) MagickRelinquishMemory(name);
    return infoText(static_cast<int>(MagickGetImageWidth(wand.get())),
                    static_cast<int>(MagickGetImageHeight(wand.get())), format, fileSize(path));
  }
  appendNotice(::format(tx("无法识别的图片:\r\n%s"), path.c_str()));
  return tx("注意: 这不是一个有效的图片");
}

std::string selectionCountText(int selectedRows) {
  return format(tx("选中了 %d 张图片"), selectedRows);
}

void refreshFrameStatus(const FrameList& frames) {
  setStatusPart(0, frameCountText(frames.count()));
  showAnimationLength(frames);
}

std::vector<int> visibleCaptionRows(const FrameList& frames, bool captionsOn, int firstVisibleRow) {
  std::vector<int> rows;
  if (!captionsOn) return rows;
  for (int row = 0; row < frames.count(); ++row) {
    const FrameText& text = *frames.at(row)->frameText;
    // With first visible row 5, rows 5 to 17 pass.
    bool nearView = firstVisibleRow == -1 || (row >= firstVisibleRow && row <= firstVisibleRow + 12);
    if (text.enabled && !trim(text.caption).empty() && nearView) rows.push_back(row);
  }
  return rows;
}

CaptionWindowPlace captionWindowPosition(unsigned position, int itemX, int itemY, int iconRight,
                                         int iconBottom, int scrollX) {
  switch (position) {
    case 0: return {itemX + 7 - scrollX, itemY + 8};
    case 1: return {itemX + 7 - scrollX, itemY + iconBottom - 29};
    case 2: return {iconRight - 39, itemY + 8};
    case 3: return {iconRight - 39, itemY + iconBottom - 28};
    // Halving the sum centres the window: itemX 10, iconRight 138 and scrollX 0 give x = 60.
    case 5: return {(iconRight + itemX - 28 - scrollX) / 2, (itemY + iconBottom - 16) / 2};
    // Position 4 and any value above 5 land here, centred along the bottom.
    default: return {(iconRight + itemX - 28 - scrollX) / 2, itemY + iconBottom - 28};
  }
}
