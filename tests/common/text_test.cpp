#include <gtest/gtest.h>

#include <cstring>

#include "common/iconv_str.h"
#include "common/text.h"

TEST(Trim, RemovesSpacesTabsAndLineBreaksAtBothEnds) {
  EXPECT_EQ(trim(" \t\r\n你好 世界\n\t "), "你好 世界");
  EXPECT_EQ(trim("\r\n\t "), "");
  EXPECT_EQ(trim("a"), "a");
}

TEST(EndsWithNoCase, IgnoresAsciiCase) {
  EXPECT_TRUE(endsWithNoCase("photo.JPG", ".jpg"));
  EXPECT_TRUE(endsWithNoCase("图片.Png", ".PNG"));
  EXPECT_FALSE(endsWithNoCase("jpg", ".jpg"));
  EXPECT_FALSE(endsWithNoCase("photo.jpeg", ".jpg"));
}

TEST(ColourToHex, PutsRedFirst) {
  EXPECT_EQ(colourToHex(0x9D61FF), "#ff619d");
  EXPECT_EQ(colourToHex(0xFF8000), "#0080ff");
  EXPECT_EQ(colourToHex(0x000000), "#000000");
  EXPECT_EQ(colourToHex(0xFFFFFF), "#ffffff");
  // Red 10, green 255, blue 0: each byte keeps two digits.
  EXPECT_EQ(colourToHex(0x00FF0A), "#0aff00");
  EXPECT_EQ(colourToHex(0xFF000000u | 0x010203), "#030201");  // the top byte is not a colour
}

TEST(GbkByteLength, CountsChineseAsTwo) {
  EXPECT_EQ(gbkByteLength("abc"), 3u);
  EXPECT_EQ(gbkByteLength("我的动态图"), 10u);
  EXPECT_EQ(gbkByteLength("/home/a/图片.png"), 16u);
  // An emoji has no GBK form.
  EXPECT_FALSE(gbkByteLength("a\xF0\x9F\x98\x80").has_value());
  EXPECT_EQ(truncateToGbkBytes("ab我的", 4), "ab我");
  EXPECT_EQ(truncateToGbkBytes("ab我的", 3), "ab");
}

TEST(IconvStr, RoundTripsGbk) {
  auto gbk = utf8ToGbk("动态图 GIF");
  ASSERT_TRUE(gbk.has_value());
  EXPECT_EQ(gbk->size(), 10u);
  EXPECT_EQ(gbkToUtf8(*gbk), "动态图 GIF");
}

TEST(IconvStr, SkippedCharactersStillSucceed) {
  // glibc reports EILSEQ after //IGNORE skipped the emoji; all input was used.
  auto gbk = utf8ToGbk("a\xF0\x9F\x98\x80" "b");
  ASSERT_TRUE(gbk.has_value());
  EXPECT_EQ(*gbk, "ab");
}

TEST(IconvStr, TruncatedTailAndUnknownSetFail) {
  char out[16];
  size_t written = 99;
  // The first two bytes of a three-byte UTF-8 character.
  EXPECT_EQ(iconvStr("UTF-8", "GBK", "a\xE5\x8A", 3, out, sizeof out, &written), -1);
  EXPECT_EQ(iconvStr("NO-SUCH-SET", "GBK", "a", 1, out, sizeof out, &written), -1);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(iconvStr("UTF-8", "UCS-2LE", "A", 1, out, sizeof out, &written), 0);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(out[0], 'A');
  EXPECT_EQ(out[1], 0);
}

TEST(IconvStr, LongTextWithSkippedCharactersIsConvertedWhole) {
  // glibc stops after each internal chunk in which //IGNORE skipped
  // something; the conversion must still reach the end of the text.
  std::string utf8;
  for (int i = 0; i < 5000; ++i) utf8 += "\xF0\x9F\x98\x80" "ab我";
  auto gbk = utf8ToGbk(utf8);
  ASSERT_TRUE(gbk.has_value());
  EXPECT_EQ(gbk->size(), 5000u * 4);
  EXPECT_EQ(gbk->substr(0, 4), *utf8ToGbk("ab我"));
  EXPECT_EQ(gbk->substr(gbk->size() - 4), *utf8ToGbk("ab我"));
}

TEST(IconvStr, ZeroFillsTheBufferAndReportsWhatWasWritten) {
  char out[8];
  std::memset(out, 'x', sizeof out);
  size_t written = 99;
  EXPECT_EQ(iconvStr("UTF-8", "GBK", "a我", 4, out, sizeof out, &written), 0);
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(std::string(out, 3), "a\xCE\xD2");
  for (size_t i = 3; i < sizeof out; ++i) EXPECT_EQ(out[i], 0) << i;

  // Too small a buffer fails; what fitted is still counted.
  EXPECT_EQ(iconvStr("UTF-8", "GBK", "abcdef", 6, out, 4, &written), -1);
  EXPECT_EQ(written, 4u);
}

TEST(PrintableText, DropsControlCharactersAndCutsBetweenCharacters) {
  struct Case {
    std::string text;
    size_t max;
    bool keepLineBreaks;
    std::string expected;
  };
  for (const Case& c : {
           Case{"true", 64, false, "true"},
           Case{"\x1b[31mred\x1b[0m\a", 64, false, "[31mred[0m"},
           Case{"a\r\nb\tc\x7f", 64, false, "abc"},
           Case{"line\nnext", 64, true, "line\nnext"},
           Case{"\xc2\x9b" "2J\xc2\xa0x", 64, false, "2J\xc2\xa0x"},  // C1 CSI goes, NBSP stays
           Case{"\x80\xbfok", 64, false, "ok"},                       // stray continuation bytes
           Case{std::string(100, 'x'), 10, false, std::string(10, 'x') + "..."},
           Case{"我的动态图", 7, false, "我的..."},  // 3 bytes a character: never half of one
       })
    EXPECT_EQ(printableText(c.text, c.max, c.keepLineBreaks), c.expected) << c.text;
}
