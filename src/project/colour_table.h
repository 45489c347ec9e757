// The caption text colours and positions offered by the main window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/translation.h"
#include "project/frame_list.h"

struct TextColour {
  const char* listText;  // as shown in the text colour list
  uint32_t fillColour;   // 0x00BBGGRR, the letters
  uint32_t backColour;   // 0x00BBGGRR, the sample's background
};

inline constexpr int TextColourCount = 12;
inline constexpr TextColour TextColourTable[TextColourCount] = {
    {N_("白色"), 0xFFFFFF, 0x000000},     {N_("黑色"), 0x000000, 0x000000},
    {N_("粉色"), 0x9D61FF, 0x000000},     {N_("蓝色"), 0xFF8000, 0x000000},
    {N_("黄色"), 0x0080FF, 0x000000},     {N_("绿色"), 0x008000, 0x000000},
    {N_("白字描边"), 0xFFFFFF, 0xFFFFFF}, {N_("黑字描边"), 0x000000, 0x000000},
    {N_("粉字描边"), 0x9D61FF, 0x9D61FF}, {N_("蓝字描边"), 0xFF8000, 0xFF8000},
    {N_("黄字描边"), 0x0080FF, 0x0080FF}, {N_("绿字描边"), 0x008000, 0x008000},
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
    N_("左侧上方"), N_("左侧下方"), N_("右侧上方"), N_("右侧下方"), N_("中间下方"), N_("正中间"),
};
inline constexpr unsigned DefaultCaptionPosition = 4;
// The position names as the position lists show them, in the chosen language.
std::vector<std::string> captionPositionTexts();

// The name of a caption (or logo) position, "" outside 0..5.
std::string captionPositionName(unsigned position);
