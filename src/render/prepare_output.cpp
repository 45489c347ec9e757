/*
 * Completes the settings before frames are rendered, stopping at the first failed check after
 * showing a message. The output size is settled first, because the logo is checked and placed
 * against it, and the colour count comes last. An early return can therefore leave a new width and
 * height beside the earlier logo and colour count.
 */
#include "render/prepare_output.h"

#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "image/image.h"
#include "platform/file_helpers.h"

namespace {

// Checks existence, format and size from the header before decoding the whole image. The settings
// are written only after the last check, so a failure leaves logo, logoX and logoY as they were.
PrepareResult prepareLogo(OutputSettings& settings) {
  // A regular file only: a pipe would wait for a writer, a folder is no logo.
  if (!fileExists(settings.logoPath)) {
    showMessage(tx("选择的图标文件不存在，请重新选择"), tx(titles::Notice), MessageIcon::Warning);
    return PrepareResult::LogoMissing;
  }
  ImageHeader header = readImageHeader(settings.logoPath);
  if (!header.ok || (header.format != "PNG" && header.format != "JPEG")) {
    showMessage(tx("选中的文件格式不受支持，请选择 PNG 或 JPG 格式的图片。"), tx(titles::Error),
                MessageIcon::Warning);
    return PrepareResult::LogoFormatUnsupported;
  }
  // A logo exactly as large as the output passes: at 400 x 400, a 400 x 400 logo is accepted and a
  // 401 x 10 one refused. This also keeps the offsets from logoPlacement() from going negative.
  if (header.width > settings.width || header.height > settings.height) {
    showMessage(format(tx("选择的图标尺寸过大(%d x %d)，请选择一个不大于 %d x %d 的图标。"), header.width,
                       header.height, settings.width, settings.height),
                tx(titles::Notice), MessageIcon::Warning);
    return PrepareResult::LogoTooLarge;
  }
  WandPtr logo = newWand();
  if (readImage(logo.get(), settings.logoPath) != 1) {
    std::string exception = takeWandException(logo.get());
    showMessage(format(tx("MagickReadImage(图标文件) 发生错误：\n\n%s %s %lu %s"), "main", "unknown",
                       4881UL, exception.c_str()),
                tx(titles::Error), MessageIcon::Error);
    return PrepareResult::LogoUnreadable;
  }
  LogoPlacement placement =
      logoPlacement(settings.logoPosition, settings.width, settings.height,
                    static_cast<int>(MagickGetImageWidth(logo.get())),
                    static_cast<int>(MagickGetImageHeight(logo.get())));
  settings.logoX = placement.x;
  settings.logoY = placement.y;
  settings.logo = std::move(logo);
  return PrepareResult::Ready;
}

}  // namespace

int colourCountForIndex(int index) {
  static constexpr int Counts[] = {0, 512, 384, 256, 192, 128, 96, 64, 32, 16, 8, 4, 2};
  if (index < 0 || index >= static_cast<int>(std::size(Counts))) return 0;
  return Counts[index];
}

// Right and bottom positions subtract the logo's size, centred ones halve the rest. For a 400 x
// 300 frame and a 100 x 50 logo, position 3 gives (300, 250) and position 5 gives (150, 125).
LogoPlacement logoPlacement(int position, int W, int H, int w, int h) {
  switch (position) {
    case 0: return {0, 0};
    case 1: return {0, H - h};
    case 3: return {W - w, H - h};
    case 4: return {(W - w) / 2, H - h};
    case 5: return {(W - w) / 2, (H - h) / 2};
    default: return {W - w, 0};
  }
}

PrepareResult prepareOutput(OutputSettings& settings, const FrameList& frames) {
  if (settings.sizeFromFirstFrame) {
    const FrameEntry* first = frames.at(0);
    ImageHeader header = first ? readImageHeader(first->sourcePath) : ImageHeader{};
    if (!header.ok) {
      showMessage(tx("无法读取第1张图片的尺寸数据, 请检查图片是否被删除。"), tx(titles::Error),
                  MessageIcon::Warning);
      return PrepareResult::FirstFrameSizeUnreadable;
    }
    settings.width = header.width;
    settings.height = header.height;
  }

  if (settings.logoEnabled && !settings.logoPath.empty()) {
    PrepareResult logo = prepareLogo(settings);
    if (logo != PrepareResult::Ready) return logo;
  } else {
    // renderFrame() tests only whether a logo is present, not logoEnabled, so an earlier logo
    // would still be drawn if it were kept here.
    settings.logo.reset();
  }

  settings.colourCount = colourCountForIndex(settings.colourListIndex);
  return PrepareResult::Ready;
}
