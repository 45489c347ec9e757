#include "import/gif_import.h"

#include "common/output_file.h"
#include "common/services.h"
#include "common/status_progress.h"
#include "common/text.h"
#include "common/translation.h"
#include "image/image.h"
#include "platform/file_helpers.h"
#include "project/frame_files.h"
#include "project/status_texts.h"

namespace {
const char* progressFormat(int total) {
  if (total > 99) return tx("导入图片: %3d / %d");
  if (total < 10) return tx("导入图片: %d / %d");
  return tx("导入图片: %2d / %d");
}
}  // namespace

float gifFrameSeconds(size_t delayHundredths) {
  if (delayHundredths == 0) return 0.1f;
  return static_cast<float>(static_cast<double>(delayHundredths) / 100.0);
}

GifImportResult importGifFrames(AddContext& context, int index, const std::string& path) {
  GifImportResult result;
  WandPtr source = newWand();
  // The bytes decide: a TIFF or SVG named .gif never reaches the library's
  // reader, and an animation that would coalesce to more pixels than a read
  // may make is refused before anything is decoded.
  std::string why;
  if (!isGifFile(path) || !gifImportFitsBudget(path, why) ||
      readImage(source.get(), path) != 1) {
    showMessage(tx("选择的文件格式不对，请选择一个gif动态图文件。") + (why.empty() ? "" : "\n\n" + why),
                tx(titles::Error), MessageIcon::Error);
    return result;
  }
  result.readOk = true;
  WandPtr frames(MagickCoalesceImages(source.get()));
  source.reset();
  if (!frames) {
    showMessage(tx("解析gif动画帧的时候发生错误！"), tx(titles::Error), MessageIcon::Error);
    return result;
  }
  MagickResetIterator(frames.get());
  int total = static_cast<int>(MagickGetNumberImages(frames.get()));
  result.complete = true;
  int offered = 0;
  while (MagickNextImage(frames.get()) == MagickTrue) {
    size_t delay = MagickGetImageDelay(frames.get());
    std::string file;
    NewFile written = createFrameFile("png", file);
    if (!written.valid() || writeImageTo(frames.get(), written.fd(), "PNG") != 1 ||
        !written.close()) {
      const std::string reason = systemErrorText(file);
      written.discard();
      showMessage(tx("解析gif动画帧的时候发生错误！\n\n") + reason, tx(titles::Error), MessageIcon::Error);
      result.complete = false;
      break;
    }
    if (context.frames.count() > MaxFrames - 1) {
      showFrameLimitWarning();
      result.complete = false;
      break;
    }
    showStatusProgress(progressFormat(total), ++offered, total);
    // A frame the add refuses has had its notice; the import goes on.
    if (addImageFile(context, index, file, gifFrameSeconds(delay)) == 1) {
      ++result.added;
      if (index != -1) ++index;
    }
  }
  // Frames that were all refused are no import.
  if (result.added == 0) result.complete = false;
  refreshFrameStatus(context.frames);
  return result;
}
