// The caption text colours and positions offered by the main window.
#pragma once

#include <cstdint>
#include <string>

#include "project/frame_list.h"

struct TextColour {
  const char* listText;  // as shown in the text colour list
  uint32_t fillColour;   // 0x00BBGGRR, the letters
  uint32_t backColour;   // 0x00BBGGRR, the sample's background
};

inline constexpr int TextColourCount = 12;
inline constexpr TextColour TextColourTable[TextColourCount] = {
    {"白色", 0xFFFFFF, 0x000000},     {"黑色", 0x000000, 0x000000},
    {"粉色", 0x9D61FF, 0x000000},     {"蓝色", 0xFF8000, 0x000000},
    {"黄色", 0x0080FF, 0x000000},     {"绿色", 0x008000, 0x000000},
    {"白字描边", 0xFFFFFF, 0xFFFFFF}, {"黑字描边", 0x000000, 0x000000},
    {"粉字描边", 0x9D61FF, 0x9D61FF}, {"蓝字描边", 0xFF8000, 0xFF8000},
    {"黄字描边", 0x0080FF, 0x0080FF}, {"绿字描边", 0x008000, 0x008000},
};

// The row for a list index, or null outside 0..11.
const TextColour* textColour(int index);
// Rows 6 to 11 are the outlined variants.
bool isOutlinedTextColour(int index);
// Writes the row's colours into the caption record; an index outside the
// table changes nothing and gives false.
bool applyTextColour(FrameText& text, int index);

inline constexpr int CaptionPositionCount = 6;
inline constexpr const char* CaptionPositionNames[CaptionPositionCount] = {
    "左侧上方", "左侧下方", "右侧上方", "右侧下方", "中间下方", "正中间",
};
inline constexpr unsigned DefaultCaptionPosition = 4;

// The name of a caption (or logo) position, "" outside 0..5.
std::string captionPositionName(unsigned position);
