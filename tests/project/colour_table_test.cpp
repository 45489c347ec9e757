/*
 * Goes through the caption colour table row by row and past both ends, and checks the names of the
 * caption positions. A row is applied to a frame's text settings, then both stored colours are
 * turned into the hex strings used for rendering. Rows without an outline have a black back
 * colour, and outlined rows have the same colour for fill and back.
 */
#include <gtest/gtest.h>

#include "common/text.h"
#include "project/colour_table.h"

TEST(ColourTable, RowsGiveTheRendersColourStrings) {
  struct Case {
    int index;
    const char* text;
    const char* fill;
    const char* back;
  };
  for (const Case& c : {Case{0, "白色", "#ffffff", "#000000"}, Case{1, "黑色", "#000000", "#000000"},
                        Case{2, "粉色", "#ff619d", "#000000"}, Case{3, "蓝色", "#0080ff", "#000000"},
                        Case{4, "黄色", "#ff8000", "#000000"}, Case{5, "绿色", "#008000", "#000000"},
                        Case{6, "白字描边", "#ffffff", "#ffffff"},
                        Case{7, "黑字描边", "#000000", "#000000"},
                        Case{8, "粉字描边", "#ff619d", "#ff619d"},
                        Case{9, "蓝字描边", "#0080ff", "#0080ff"},
                        Case{10, "黄字描边", "#ff8000", "#ff8000"},
                        Case{11, "绿字描边", "#008000", "#008000"}}) {
    FrameText text;
    // Must stop the test on failure: textColour() gives a null pointer outside the table, and the
    // next line reads through it.
    ASSERT_TRUE(applyTextColour(text, c.index));
    EXPECT_STREQ(textColour(c.index)->listText, c.text);
    EXPECT_EQ(colourToHex(text.fillColour), c.fill) << c.index;
    EXPECT_EQ(colourToHex(text.backColour), c.back) << c.index;
  }
}

TEST(ColourTable, OnlyRowsAboveFiveAreOutlined) {
  // The loop starts one below the table and ends one above it, so both edges are tested along with
  // the change between rows 5 and 6.
  for (int index = -1; index <= 12; ++index)
    EXPECT_EQ(isOutlinedTextColour(index), index >= 6 && index <= 11) << index;
}

// The two start values are unlike each other, so a refused index that cleared or swapped them
// would be noticed.
TEST(ColourTable, OutOfRangeChangesNothing) {
  FrameText text;
  text.fillColour = 0x123456;
  text.backColour = 0x654321;
  EXPECT_FALSE(applyTextColour(text, 12));
  EXPECT_FALSE(applyTextColour(text, -1));
  EXPECT_EQ(text.fillColour, 0x123456u);
  EXPECT_EQ(text.backColour, 0x654321u);
  EXPECT_EQ(textColour(12), nullptr);
}

TEST(CaptionPositions, NamesByPosition) {
  EXPECT_EQ(captionPositionName(0), "左侧上方");
  EXPECT_EQ(captionPositionName(4), "中间下方");
  EXPECT_EQ(captionPositionName(5), "正中间");
  EXPECT_EQ(captionPositionName(6), "");
}
