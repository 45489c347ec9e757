/*
 * Checks the choices behind the output panel (size, dither level, font size and starting values)
 * by calling plain functions with list indices. The caller owns the preset list, the settings and
 * the last chosen entry, and passes them from call to call, so a later step depends on what an
 * earlier one left there. A size index is a row of the list, and the custom entry sits one row
 * past the last preset.
 */
#include "render/output_panel.h"

#include <gtest/gtest.h>

#include "app/startup.h"

TEST(OutputPanel, SizeListTextsFollowThePresetList) {
  std::vector<std::string> presets = sizePresetList();
  std::vector<std::string> texts = outputSizeListTexts(presets);
  ASSERT_EQ(texts.size(), 15u);
  EXPECT_EQ(texts.front(), "以第1张图片尺寸为准");
  EXPECT_EQ(texts[8], " 16:9 ( 640 x 360)");
  EXPECT_EQ(texts.back(), "自定义...");
  EXPECT_TRUE(isCustomSizeEntry(presets, 14));
  EXPECT_FALSE(isCustomSizeEntry(presets, 13));
  // The custom entry exists only in the texts, so its row equals presets.size(): 14 presets put it
  // at 14, and this fifteenth preset moves it to 15.
  presets.push_back("300x300");
  texts = outputSizeListTexts(presets);
  EXPECT_EQ(texts[14], "300x300");
  EXPECT_EQ(texts[15], "自定义...");
  EXPECT_TRUE(isCustomSizeEntry(presets, 15));
}

TEST(OutputPanel, ChoosingPresetsAndTheFirstImage) {
  std::vector<std::string> presets = sizePresetList();
  OutputSettings output;
  int last = 0;
  chooseOutputSize(output, presets, 8, last);
  EXPECT_EQ(output.width, 640);
  EXPECT_EQ(output.height, 360);
  EXPECT_FALSE(output.sizeFromFirstFrame);
  EXPECT_EQ(last, 8);
  // Entry -1 is handled like entry 0, and last is stored as 0, not -1. The 400 x 400 holds only
  // until prepareOutput measures the first frame.
  for (int entry : {0, -1}) {
    chooseOutputSize(output, presets, entry, last);
    EXPECT_EQ(output.width, 400);
    EXPECT_EQ(output.height, 400);
    EXPECT_TRUE(output.sizeFromFirstFrame);
    EXPECT_EQ(last, 0);
  }
  chooseOutputSize(output, presets, 13, last);
  EXPECT_EQ(output.width, 750);
  EXPECT_EQ(output.height, 562);
}

TEST(OutputPanel, CustomSizesAreFoundOrAddedBeforeTheCustomEntry) {
  std::vector<std::string> presets = sizePresetList();
  OutputSettings output;
  int last = 3;
  SizeChoice existing = acceptCustomSize(output, presets, 640, 360, last);
  EXPECT_FALSE(existing.insertedEntry);
  EXPECT_EQ(existing.selectEntry, 8);
  EXPECT_EQ(last, 8);
  EXPECT_EQ(presets.size(), 14u);

  SizeChoice added = acceptCustomSize(output, presets, 300, 300, last);
  EXPECT_TRUE(added.insertedEntry);
  EXPECT_EQ(added.insertedText, "300x300");
  EXPECT_EQ(added.selectEntry, 14);
  EXPECT_EQ(presets.back(), "300x300");
  EXPECT_EQ(output.width, 300);
  EXPECT_FALSE(output.sizeFromFirstFrame);
  EXPECT_EQ(last, 14);
  // The same size again selects the added entry; choosing it later reads it back.
  EXPECT_FALSE(acceptCustomSize(output, presets, 300, 300, last).insertedEntry);
  // Entry 2 overwrites output first, so the 300 x 300 checked below can only come from the stored
  // preset.
  chooseOutputSize(output, presets, 2, last);
  chooseOutputSize(output, presets, 14, last);
  EXPECT_EQ(output.width, 300);
  EXPECT_EQ(output.height, 300);
  EXPECT_EQ(cancelCustomSize(last).selectEntry, 14);
}

TEST(OutputPanel, DitherLevelsAndFontSizes) {
  const float levels[] = {0, 100, 99, 98, 97, 96, 95, 93, 90, 85, 80, 70, 60, 50};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(ditherLevelForIndex(i), levels[i]) << i;
  // Past either end the dither level falls back to 0, while the font size falls back to 20, the
  // same as index 6.
  EXPECT_EQ(ditherLevelForIndex(14), 0);
  EXPECT_EQ(ditherLevelForIndex(-1), 0);
  EXPECT_EQ(fontSizeForIndex(0), 12);
  EXPECT_EQ(fontSizeForIndex(6), 20);
  EXPECT_EQ(fontSizeForIndex(12), 48);
  EXPECT_EQ(fontSizeForIndex(13), 20);
}

TEST(OutputPanel, InitialChoicesMirrorTheListsAsCreated) {
  OutputSettings output;
  // These values differ from the expected ones, so the checks fail if the call leaves a field
  // untouched.
  output.width = 10;
  output.loopIndex = 4;
  output.colourListIndex = 0;
  output.ditherLevel = 50;
  applyInitialPanelChoices(output);
  EXPECT_TRUE(output.sizeFromFirstFrame);
  EXPECT_EQ(output.width, 400);
  EXPECT_EQ(output.height, 400);
  EXPECT_EQ(output.loopIndex, 0);
  EXPECT_EQ(output.colourListIndex, 3);
  EXPECT_EQ(output.uniformityIndex, 0);
  EXPECT_EQ(output.ditherLevel, 0);
}
