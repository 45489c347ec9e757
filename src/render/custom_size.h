// The rules of the custom output size dialog ("自定义图片尺寸") and of the
// output size list's use of its result.
#pragma once

#include <string>
#include <vector>
#include "common/translation.h"

// The proportion lock on the first frame's w1 x h1 (ratio w1 / h1 in single
// precision): the other side, rounded half down, never below 1.
int lockedHeight(int firstWidth, int firstHeight, int width);
int lockedWidth(int firstWidth, int firstHeight, int height);

enum class SizeField { None, Width, Height };

struct CustomSizeCheck {
  bool ok = false;
  std::string message;  // title "提示", warning icon
  SizeField focus = SizeField::None;
  int width = 0;
  int height = 0;
};

// "确定": both fields given, width 16..1920, height 16..1080, width first.
// Each text is taken up to 4 characters.
CustomSizeCheck checkCustomSize(const std::string& widthText, const std::string& heightText);

inline const char* const FirstFrameSizeUnreadable =
    N_("无法读取第1张图片的尺寸信息，请检查第1张图片文件是否存在。");

struct SizeListChoice {
  int entry = 0;          // the entry of the size list to select
  bool inserted = false;  // a new entry "WxH" was put just before "自定义..."
};

// Looks "WxH" up in the preset list; appends it when missing. The list
// box's entry i is entry i of the preset list.
SizeListChoice chooseCustomSizeEntry(std::vector<std::string>& sizePresetList, int width,
                                     int height);
