/*
 * Checks the width and height typed for a custom output size, works out the locked partner of a
 * side, and finds or adds a size in the preset list. A refused check carries the message to show
 * and the field to correct; an accepted one carries both numbers.
 */
#include "render/custom_size.h"

#include <algorithm>
#include <cstdlib>

#include "common/proportion.h"
#include "common/text.h"
#include "common/translation.h"

namespace {
constexpr size_t FieldCharacters = 4;

// Text without leading digits gives 0, which the range checks then refuse; "12345" is read as
// 1234.
int fieldValue(const std::string& text) {
  return std::atoi(text.substr(0, FieldCharacters).c_str());
}

CustomSizeCheck refuse(const char* message, SizeField focus) {
  CustomSizeCheck check;
  check.message = message;
  check.focus = focus;
  return check;
}
}  // namespace

// The video import's lock uses the same ratio and rounding.
int lockedHeight(int firstWidth, int firstHeight, int width) {
  return heightForWidth(firstWidth, firstHeight, width);
}

int lockedWidth(int firstWidth, int firstHeight, int height) {
  return widthForHeight(firstWidth, firstHeight, height);
}

// Both fields are tested for emptiness before either range, so width "5" with no height reports
// the missing height first.
CustomSizeCheck checkCustomSize(const std::string& widthText, const std::string& heightText) {
  if (widthText.substr(0, FieldCharacters).empty()) return refuse(tx("请输入宽度"), SizeField::Width);
  if (heightText.substr(0, FieldCharacters).empty()) return refuse(tx("请输入高度"), SizeField::Height);
  const int width = fieldValue(widthText);
  const int height = fieldValue(heightText);
  if (width < 16 || width > 1920) return refuse(tx("宽度必须在 16 - 1920 之间"), SizeField::Width);
  if (height < 16 || height > 1080) return refuse(tx("高度必须在 16 - 1080 之间"), SizeField::Height);
  CustomSizeCheck check;
  check.ok = true;
  check.width = width;
  check.height = height;
  return check;
}

SizeListChoice chooseCustomSizeEntry(std::vector<std::string>& sizePresetList, int width,
                                     int height) {
  const std::string text = format("%dx%d", width, height);
  auto found = std::find(sizePresetList.begin(), sizePresetList.end(), text);
  SizeListChoice choice;
  if (found != sizePresetList.end()) {
    choice.entry = static_cast<int>(found - sizePresetList.begin());
    return choice;
  }
  // Taken before the push: in a list of 3 presets the new entry is number 3.
  choice.entry = static_cast<int>(sizePresetList.size());
  choice.inserted = true;
  sizePresetList.push_back(text);
  return choice;
}
