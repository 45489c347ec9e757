/*
 * Checks the caption edits on a frame list held in memory, and what the caption controls show for
 * a selection. The edits change the text settings of all frames or of the selected ones and tell
 * the list's observer which rows to redraw. Values outside the colour and position tables change
 * nothing and are not reported. The last tests cover the small sample picture: its font face and
 * its colours.
 */
#include "project/caption_edit.h"

#include <gtest/gtest.h>

#include "project/colour_table.h"

namespace {
// Counts the rows the observer hears about.
struct ChangeCounter : FrameListObserver {
  // Pairs of first and last row, both included, in the order they were reported.
  std::vector<std::pair<int, int>> changes;
  void framesChanged(int first, int last) override { changes.emplace_back(first, last); }
};

// The paths are only names, as nothing here opens them. Observers are set by the tests after this
// returns, so these appends are not counted as changes.
FrameList framesWith(int count) {
  FrameList frames;
  for (int i = 0; i < count; ++i) {
    frames.append(makeFrameEntry("f" + std::to_string(i), 0.2f));
    frames.at(i)->frameText->position = DefaultCaptionPosition;
  }
  return frames;
}

// A selection without a focused row, which is what the -1 stands for.
FrameSelection rows(std::vector<int> selected) { return {std::move(selected), -1}; }
}  // namespace

// Each of the four edits reports one range, rows 0 to 2, and not one change per frame. The refused
// colour 12 and position 6 leave the count at four.
TEST(CaptionEdit, AllFrameChangesReachEveryFrameAndTheView) {
  FrameList frames = framesWith(3);
  ChangeCounter counter;
  frames.setObserver(&counter);
  setCaptionsEnabled(frames, true);
  setCaptionFont(frames, "微软雅黑");
  EXPECT_TRUE(setCaptionColour(frames, 8));
  setAllCaptionPositions(frames, 1);
  for (const auto& entry : frames) {
    EXPECT_EQ(entry->frameText->enabled, 1u);
    EXPECT_EQ(entry->frameText->fontName, "微软雅黑");
    EXPECT_EQ(entry->frameText->fillColour, 0x9D61FFu);
    EXPECT_EQ(entry->frameText->backColour, 0x9D61FFu);
    EXPECT_EQ(entry->frameText->position, 1u);
  }
  EXPECT_EQ(counter.changes, (std::vector<std::pair<int, int>>(4, {0, 2})));
  // Outside the tables nothing changes.
  EXPECT_FALSE(setCaptionColour(frames, 12));
  setAllCaptionPositions(frames, 6);
  EXPECT_EQ(frames.at(0)->frameText->position, 1u);
  EXPECT_EQ(counter.changes.size(), 4u);
  setCaptionsEnabled(frames, false);
  EXPECT_EQ(frames.at(2)->frameText->enabled, 0u);
  // An empty list has nothing to tell.
  FrameList empty;
  setCaptionsEnabled(empty, true);
}

TEST(CaptionEdit, SelectedFramesTakeTextAndPosition) {
  FrameList frames = framesWith(4);
  ChangeCounter counter;
  frames.setObserver(&counter);
  // Row 9 does not exist in a list of four and is passed over. Blanks and line ends around the
  // text are removed but the space inside stays, and the returned text is what the frames now
  // hold.
  std::string stored = setSelectedCaptionText(frames, rows({1, 3, 9}), " \t你好 world\r\n");
  EXPECT_EQ(stored, "你好 world");
  EXPECT_EQ(frames.at(1)->frameText->caption, "你好 world");
  EXPECT_EQ(frames.at(3)->frameText->caption, "你好 world");
  EXPECT_EQ(frames.at(0)->frameText->caption, "");
  // Walked from the last row to the first.
  EXPECT_EQ(counter.changes, (std::vector<std::pair<int, int>>{{3, 3}, {1, 1}}));

  setSelectedCaptionPosition(frames, rows({0, 1}), 5);
  EXPECT_EQ(frames.at(0)->frameText->position, 5u);
  EXPECT_EQ(frames.at(1)->frameText->position, 5u);
  EXPECT_EQ(frames.at(2)->frameText->position, 4u);
  // Positions run from 0 to 5, so 6 is refused and the frame keeps its default of 4.
  setSelectedCaptionPosition(frames, rows({2}), 6);
  EXPECT_EQ(frames.at(2)->frameText->position, 4u);
}

// Limits count GBK bytes while the strings here are UTF-8, so sizes must be converted before the
// cut.
TEST(CaptionEdit, LongTextsAreCutAtTheirBuffers) {
  FrameList frames = framesWith(1);
  // 70 Chinese characters are 140 GBK bytes; 63 of them fit the 127 bytes.
  std::string longText;
  for (int i = 0; i < 70; ++i) longText += "字";
  std::string stored = setSelectedCaptionText(frames, rows({0}), longText);
  // Each of these characters has 3 bytes in UTF-8 and 2 in GBK. 63 of them make 126 GBK bytes, a
  // 64th would make 128, and the 63 kept are 189 bytes in this string.
  EXPECT_EQ(stored.size(), 63u * 3);
  std::string ascii(140, 'a');
  EXPECT_EQ(setSelectedCaptionText(frames, rows({0}), ascii).size(), 127u);
  setCaptionFont(frames, "阿里普惠体阿里普惠体");
  // The font name has room for 15 bytes: seven characters are 14, and the eighth no longer fits.
  EXPECT_EQ(frames.at(0)->frameText->fontName, "阿里普惠体阿里");
}

// Each control is settled by itself: it shows the value the selected frames share, or nothing when
// they differ. Rows 0 and 1 agree in position and caption but not in font, so only the font is
// left blank. For the position, "nothing" is -1.
TEST(CaptionEdit, WhatTheGroupShowsForASelection) {
  FrameList frames = framesWith(3);
  frames.at(0)->frameText->caption = "a";
  frames.at(0)->frameText->fontName = "黑体";
  frames.at(1)->frameText->caption = "a";
  frames.at(2)->frameText->caption = "b";
  frames.at(2)->frameText->position = 0;

  SelectionCaption none = selectionCaption(frames, rows({}));
  EXPECT_EQ(none.position, -1);
  SelectionCaption one = selectionCaption(frames, rows({0}));
  EXPECT_EQ(one.position, 4);
  EXPECT_EQ(one.caption, "a");
  EXPECT_EQ(one.fontName, "黑体");
  SelectionCaption same = selectionCaption(frames, rows({0, 1}));
  EXPECT_EQ(same.position, 4);
  EXPECT_EQ(same.caption, "a");
  EXPECT_EQ(same.fontName, "");
  SelectionCaption mixed = selectionCaption(frames, rows({0, 2}));
  EXPECT_EQ(mixed.position, -1);
  EXPECT_EQ(mixed.caption, "");
}

TEST(CaptionEdit, SampleFaceOfTheShortName) {
  EXPECT_EQ(captionSampleFace("阿里普惠体"), "阿里巴巴普惠体");
  EXPECT_EQ(captionSampleFace("黑体"), "黑体");
}

// Captions switched off, or an index outside the table, give the plain sample on white. Otherwise
// the background depends on the row and, for some rows, on the colour of the window's face.
TEST(CaptionEdit, SampleColours) {
  struct Case {
    int index;
    bool on;
    uint32_t face;
    bool plain;
    uint32_t letters, background;
  };
  // White letters with an outline need a darker ground. A face of 0xEFEFEF is still too light and
  // gives SampleGrey, while 0xDFFFFF, with just one part down at DF, is used as it is. Black
  // letters without an outline stand on the face and not on black, where they would vanish.
  for (const Case& c : {Case{6, false, 0xF0F0F0, true, 0, 0xFFFFFF},
                        Case{0, true, 0xF0F0F0, false, 0xFFFFFF, 0x000000},
                        Case{2, true, 0xF0F0F0, false, 0x9D61FF, 0x000000},
                        Case{6, true, 0xF0F0F0, false, 0xFFFFFF, SampleGrey},
                        Case{6, true, 0xFFFFFF, false, 0xFFFFFF, SampleGrey},
                        Case{6, true, 0xEFEFEF, false, 0xFFFFFF, SampleGrey},
                        Case{6, true, 0xC8D0D4, false, 0xFFFFFF, 0xC8D0D4},
                        Case{6, true, 0xDFFFFF, false, 0xFFFFFF, 0xDFFFFF},
                        Case{1, true, 0xF0F0F0, false, 0x000000, 0xF0F0F0},
                        Case{9, true, 0xF0F0F0, false, 0xFF8000, 0xF0F0F0},
                        Case{12, true, 0xF0F0F0, true, 0, 0xFFFFFF}}) {
    CaptionSampleColours colours = captionSampleColours(c.index, c.on, c.face);
    EXPECT_EQ(colours.plain, c.plain) << c.index;
    // The plain cases carry 0 only to fill the field, so their letter colour is not compared.
    if (!c.plain) {
      EXPECT_EQ(colours.letters, c.letters) << c.index;
    }
    EXPECT_EQ(colours.background, c.background) << c.index << " " << c.face;
  }
}
