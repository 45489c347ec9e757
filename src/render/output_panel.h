// The output panel's lists and what each choice writes into OutputSettings:
// the output size (with the custom sizes the user adds), loop count, colour
// count, colour uniformity and transparency dithering, and the caption
// group's font size and colour lists that the renderer reads.
#pragma once

#include <string>
#include <vector>

#include "common/translation.h"
#include "render/output_settings.h"

namespace output_lists {
inline const char* const SizeFirstImage = N_("以第1张图片尺寸为准");
inline const char* const SizeCustom = N_("自定义...");
// Entries 1..13 of the size list, entry i belonging to sizePresetList[i].
inline constexpr const char* SizePresets[13] = {
    "      ( 200 x 200)", "      ( 360 x 200)", "      ( 400 x 400)", "      ( 430 x 430)",
    "      ( 450 x 450)", " 16:9 ( 480 x 270)", "  4:3 ( 480 x 360)", " 16:9 ( 640 x 360)",
    "  4:3 ( 640 x 480)", " 16:9 ( 720 x 404)", "  4:3 ( 720 x 540)", " 16:9 ( 750 x 422)",
    "  4:3 ( 750 x 562)",
};
inline constexpr const char* Loops[10] = {N_("无限次"), N_("   1次"), N_("   2次"), N_("   3次"), N_("   4次"),
                                          N_("   5次"), N_("   6次"), N_("   7次"), N_("   8次"), N_("   9次")};
inline constexpr const char* Colours[13] = {N_(" 默认"), N_("512色"), N_("384色"), N_("256色"), N_("192色"),
                                            N_("128色"), N_(" 96色"), N_(" 64色"), N_(" 32色"), N_(" 16色"),
                                            N_("  8色"), N_("  4色"), N_("  2色")};
inline constexpr int DefaultColourEntry = 3;
inline constexpr const char* Uniformity[11] = {"",     "100%", " 90%", " 80%", " 70%", " 60%",
                                               " 50%", " 40%", " 30%", " 20%", " 10%"};
inline constexpr const char* Dither[14] = {N_("  无"), "100%", " 99%", " 98%", " 97%", " 96%", " 95%",
                                           " 93%", " 90%", " 85%", " 80%", " 70%", " 60%", " 50%"};
inline constexpr const char* FontSizes[13] = {"12", "13", "14", "15", "16", "18", "20",
                                              "22", "24", "26", "28", "32", "48"};
inline constexpr int DefaultFontSizeEntry = 6;
}  // namespace output_lists

// The size list's texts in order: the first-image entry, the presets, the
// custom sizes added so far (sizePresetList beyond the 14 built-in texts),
// then "自定义...".
std::vector<std::string> outputSizeListTexts(const std::vector<std::string>& sizePresetList);

// What the size list did with a choice.
struct SizeChoice {
  int selectEntry = 0;       // the entry the list shows afterwards
  bool insertedEntry = false;  // a new "%dx%d" entry was put in just before "自定义..."
  std::string insertedText;
};

// An entry other than "自定义..." chosen: entry 0 (or none, -1) is the first
// image's size, with 400 x 400 until the export measures it; any other entry
// reads its size from sizePresetList. `lastSizeEntry` becomes the entry.
SizeChoice chooseOutputSize(OutputSettings& output, const std::vector<std::string>& sizePresetList,
                            int entry, int& lastSizeEntry);
// The custom size dialog confirmed w x h: an existing "%dx%d" entry is
// selected, else the text is appended to sizePresetList and inserted.
SizeChoice acceptCustomSize(OutputSettings& output, std::vector<std::string>& sizePresetList,
                            int width, int height, int& lastSizeEntry);
// The dialog cancelled: the last accepted entry is shown again, nothing changes.
SizeChoice cancelCustomSize(int lastSizeEntry);
// Whether an entry is the list's "自定义..." entry.
bool isCustomSizeEntry(const std::vector<std::string>& sizePresetList, int entry);

// The "透明度仿色" level of an entry: 0, 100, 99, ... 50; 0 outside 0..13.
float ditherLevelForIndex(int index);
// The "字号" of an entry of the font size list; 20 outside it.
int fontSizeForIndex(int index);

// The output panel's initial choices written into the record: the size list
// at its first entry (the first image's size), the colour list at "256色",
// the other lists at their first entry.
void applyInitialPanelChoices(OutputSettings& output);
