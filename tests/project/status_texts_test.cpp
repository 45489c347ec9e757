/*
 * Checks the texts of the status line and the placing of caption windows. The text tests feed
 * image headers, counts and real files to the functions and compare whole strings. The caption
 * tests pass plain numbers and a frame list, so no window is needed.
 */
#include <gtest/gtest.h>

#include "project/status_texts.h"
#include "support/image_fixtures.h"
#include "support/recording_services.h"

TEST(StatusTexts, SizeForms) {
  struct Case {
    long long size;
    const char* text;
  };
  // The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays in
  // KB, and 1023.999 rounds to 1024.0.
  for (const Case& c : {Case{1023, "尺寸: 30 x 20, 类型: PNG 图片, 大小: 1023 字节"},
                        Case{1024, "尺寸: 30 x 20, 类型: PNG 图片, 大小: 1.0 KB"},
                        Case{1536, "尺寸: 30 x 20, 类型: PNG 图片, 大小: 1.5 KB"},
                        Case{1048575, "尺寸: 30 x 20, 类型: PNG 图片, 大小: 1024.0 KB"},
                        Case{1048576 + 524288, "尺寸: 30 x 20, 类型: PNG 图片, 大小: 1.5 MB"}}) {
    ImageHeader header{true, "PNG", 30, 20, c.size};
    EXPECT_EQ(imageInfoText(header), c.text) << c.size;
  }
  EXPECT_EQ(frameCountText(12), "12 张图片");
  EXPECT_EQ(selectionCountText(3), "选中了 3 张图片");
}

TEST(StatusTexts, SelectedImageFromHeaderOrLibrary) {
  startMagickForTests();
  RecordingServices recorder;
  std::string folder = makeTestFolder();
  // A top-down BMP stores a negative height; the line shows it positive.
  std::string bmp = folder + "/top-down.bmp";
  std::string header("BM", 2);
  // Little-endian bytes. The cast to unsigned makes -2 into FFFFFFFE, stored as FE FF FF FF.
  auto le32 = [](int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
  };
  header += le32(70) + le32(0) + le32(54) + le32(40) + le32(3) + le32(-2);
  // 2 + 24 + 4 + 24 bytes make the 54-byte header, and 16 more bring the file to the 70 that the
  // line shows.
  header += std::string("\x01\x00\x18\x00", 4) + std::string(24, '\0') + std::string(16, '\x7f');
  writeBytes(bmp, header);
  EXPECT_EQ(selectedImageInfoText(bmp), "尺寸: 3 x 2, 类型: BMP 图片, 大小: 70 字节");

  std::string text = folder + "/x.png";
  writeBytes(text, "not an image");
  EXPECT_EQ(selectedImageInfoText(text), "注意: 这不是一个有效的图片");
  // Comparing the whole list also proves that the BMP above raised no notice.
  EXPECT_EQ(recorder.notices(), std::vector<std::string>{"无法识别的图片:\r\n" + text});
}

TEST(StatusTexts, CaptionWindowPlacement) {
  // Item at (100, 50), icon rectangle right 190 bottom 90, scrolled by 10.
  struct Case {
    unsigned position;
    int x, y;
  };
  // Position 9 is outside the known ones and lands where 4 does. The middle column is (190 + 100 -
  // 28 - 10) / 2 = 126.
  for (const Case& c : {Case{0, 97, 58}, Case{1, 97, 111}, Case{2, 151, 58}, Case{3, 151, 112},
                        Case{4, 126, 112}, Case{5, 126, 62}, Case{9, 126, 112}}) {
    CaptionWindowPlace place = captionWindowPosition(c.position, 100, 50, 190, 90, 10);
    EXPECT_EQ(place.x, c.x) << c.position;
    EXPECT_EQ(place.y, c.y) << c.position;
  }
  // Division truncates toward zero: (-1 + 0 - 28 - 0) / 2 = -14.
  EXPECT_EQ(captionWindowPosition(4, 0, 0, -1, 0, 0).x, -14);
}

TEST(StatusTexts, CaptionWindowsNearTheVisibleRows) {
  FrameList frames;
  for (int i = 0; i < 20; ++i) {
    frames.append(makeFrameEntry("f", 0.1));
    frames.at(i)->frameText->enabled = 1;
    frames.at(i)->frameText->caption = "字";
  }
  frames.at(3)->frameText->caption = " \t\r\n";  // blank: no window
  frames.at(4)->frameText->enabled = 0;
  EXPECT_TRUE(visibleCaptionRows(frames, false, 0).empty());
  std::vector<int> fromTwo = visibleCaptionRows(frames, true, 2);
  // Rows 2 to 14 are looked at; 3 is blank and 4 switched off. With -1 the whole list counts, 20
  // less those two.
  EXPECT_EQ(fromTwo, (std::vector<int>{2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(visibleCaptionRows(frames, true, -1).size(), 18u);
}
