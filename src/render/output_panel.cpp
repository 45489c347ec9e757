/*
 * Turns list positions from the output panel into OutputSettings values and builds the texts of
 * the size list. Entry i of the shown list corresponds to sizePresetList[i], so the two must grow
 * together: acceptCustomSize() reports an insertion for the visible list to repeat. The caller
 * keeps lastSizeEntry between calls; accepting a size updates it, and cancelCustomSize() goes back
 * to it.
 */
#include "render/output_panel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/text.h"
#include "common/translation.h"
#include "render/custom_size.h"

namespace {
// sizePresetList holds "0x0" and the 13 presets before any custom size.
constexpr size_t BuiltInPresetCount = 14;
}  // namespace

std::vector<std::string> outputSizeListTexts(const std::vector<std::string>& sizePresetList) {
  std::vector<std::string> texts = {tx(output_lists::SizeFirstImage)};
  for (const char* preset : output_lists::SizePresets) texts.push_back(preset);
  for (size_t i = BuiltInPresetCount; i < sizePresetList.size(); ++i)
    texts.push_back(sizePresetList[i]);
  texts.push_back(tx(output_lists::SizeCustom));
  return texts;
}

bool isCustomSizeEntry(const std::vector<std::string>& sizePresetList, int entry) {
  // The custom entry follows the last size: with the 14 built-in texts it is entry 14, after two
  // added sizes entry 16. The maximum keeps it at 14 or later even if the list is shorter.
  size_t presets = std::max(sizePresetList.size(), BuiltInPresetCount);
  return entry == static_cast<int>(presets);
}

SizeChoice chooseOutputSize(OutputSettings& output, const std::vector<std::string>& sizePresetList,
                            int entry, int& lastSizeEntry) {
  SizeChoice choice;
  int width = 0, height = 0;
  char separator = 0;
  // A text such as "640x480" yields 640, 'x' and 480, three fields. Entry 0, an entry past the end
  // and a text that does not parse all fall back to the first image's size.
  bool preset = entry > 0 && entry < static_cast<int>(sizePresetList.size()) &&
                std::sscanf(sizePresetList[static_cast<size_t>(entry)].c_str(), "%d%c%d", &width,
                            &separator, &height) == 3;
  if (!preset) {
    // The first image's size; prepareOutput measures it.
    output.width = 400;
    output.height = 400;
    output.sizeFromFirstFrame = true;
    lastSizeEntry = 0;
    return choice;
  }
  output.width = width;
  output.height = height;
  output.sizeFromFirstFrame = false;
  lastSizeEntry = entry;
  choice.selectEntry = entry;
  return choice;
}

SizeChoice acceptCustomSize(OutputSettings& output, std::vector<std::string>& sizePresetList,
                            int width, int height, int& lastSizeEntry) {
  SizeListChoice entry = chooseCustomSizeEntry(sizePresetList, width, height);
  SizeChoice choice;
  choice.selectEntry = entry.entry;
  choice.insertedEntry = entry.inserted;
  // Relies on a new size being appended, so that the last element is its text.
  if (entry.inserted) choice.insertedText = sizePresetList.back();
  output.width = width;
  output.height = height;
  output.sizeFromFirstFrame = false;
  lastSizeEntry = entry.entry;
  return choice;
}

SizeChoice cancelCustomSize(int lastSizeEntry) {
  SizeChoice choice;
  choice.selectEntry = lastSizeEntry;
  return choice;
}

float ditherLevelForIndex(int index) {
  static const float levels[14] = {0, 100, 99, 98, 97, 96, 95, 93, 90, 85, 80, 70, 60, 50};
  return index >= 0 && index < 14 ? levels[index] : 0.0f;
}

int fontSizeForIndex(int index) {
  if (index < 0 || index >= 13) return 20;
  return std::atoi(output_lists::FontSizes[index]);
}

// Leaves colourCount alone; prepareOutput() derives it from colourListIndex.
void applyInitialPanelChoices(OutputSettings& output) {
  output.width = 400;
  output.height = 400;
  output.sizeFromFirstFrame = true;
  output.loopIndex = 0;
  output.colourListIndex = output_lists::DefaultColourEntry;
  output.uniformityIndex = 0;
  output.ditherLevel = 0;
}
