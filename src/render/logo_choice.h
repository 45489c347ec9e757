// What the logo file choice ("选择...") accepts: a PNG, or a JPEG in RGB.
#pragma once

#include <string>
#include "common/translation.h"

enum class LogoCheck { Accepted, CmykJpeg, Unsupported };

inline const char* const CmykLogoMessage =
    N_("选择的图标文件是一个使用了[CMYK颜色模式]的JPG图片，请先将图标文件转换成[RGB颜色模式]后再使用。");
inline const char* const UnsupportedLogoMessage =
    N_("选中的文件格式不受支持，请选择 PNG 或 JPG 格式的图片。");
inline const char* const LogoHelpText =
    N_("PNG、JPG格式的图片都可以做图标。\n\n建议：使用 [透明背景的PNG图片] 做图标，效果最好。\n\n"
    "注意：图标的尺寸不能大于gif动态图的尺寸。");
inline const char* const LogoHelpTitle = N_("关于图标");

// Reads the file's header. A refusal shows its message: the CMYK one with
// the title "提示", the unsupported one with "错误", both with a warning icon.
LogoCheck checkLogoFile(const std::string& path);
