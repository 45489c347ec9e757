// The preparation every export and the preview run first: the output size
// when it follows the first frame, the logo check and position, and the
// colour count.
#pragma once

#include "project/frame_list.h"
#include "render/output_settings.h"

// Which check stopped the preparation; the user has been told already.
enum class PrepareResult {
  Ready,
  FirstFrameSizeUnreadable,  // "无法读取第1张图片的尺寸数据, ..."
  LogoMissing,               // "选择的图标文件不存在，请重新选择"
  LogoFormatUnsupported,     // "选中的文件格式不受支持，..."
  LogoTooLarge,              // "选择的图标尺寸过大(%d x %d)，..."
  LogoUnreadable,            // "MagickReadImage(图标文件) 发生错误：..."
};

// Fills width/height (size from the first frame), logo/logoX/logoY and
// colourCount. On a failed check the previously prepared logo stays.
PrepareResult prepareOutput(OutputSettings& settings, const FrameList& frames);

// 1 when the output can be produced, 0 when a check failed.
inline int prepareOutputCode(PrepareResult result) { return result == PrepareResult::Ready ? 1 : 0; }

// The checks after which the window puts the keyboard focus on the logo
// group's "选择..." button.
inline bool focusesLogoChooser(PrepareResult result) {
  return result == PrepareResult::LogoMissing || result == PrepareResult::LogoFormatUnsupported ||
         result == PrepareResult::LogoTooLarge;
}

// The "颜色：" list: 0 " 默认" (no reduction), then 512, 384, 256, 192, 128,
// 96, 64, 32, 16, 8, 4, 2. An index outside 0..12 gives 0.
int colourCountForIndex(int index);

struct LogoPlacement {
  int x, y;
};
// The logo's top-left corner for the "位置：" list position; positions
// outside 0..5 count as 2 "右侧上方". No margins.
LogoPlacement logoPlacement(int position, int frameWidth, int frameHeight, int logoWidth,
                            int logoHeight);
