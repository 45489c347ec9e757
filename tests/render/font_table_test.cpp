/*
 * Checks how a list of font file paths becomes a table from display names to files. Candidates are
 * recognised by file name, and find returns a null pointer for a name that got no file. The first
 * three tests pass in made-up paths, so those files need not exist; the last one asks the system
 * and needs a Chinese font installed.
 */
#include <gtest/gtest.h>

#include "render/font_table.h"

// Rank decides, not list position: wqy-zenhei.ttc comes before simhei.ttf in the list, yet 黑体 gets
// simhei.ttf.
TEST(FontTable, OriginalFilesComeFirstThenLinuxEquivalents) {
  FontFileTable table = buildFontFileTableFrom({
      "/usr/share/fonts/wqy/wqy-zenhei.ttc",
      "/home/u/.fonts/simhei.ttf",  // matched without regard to case
      "/usr/share/fonts/arphic/ukai.ttc",
      "/usr/share/fonts/arphic/uming.ttc",
      "/usr/share/fonts/wqy/wqy-microhei.ttc",
      "/fonts/msyh.ttc",
      "/fonts/YOUYUAN.TTF",
  });
  ASSERT_EQ(table.displayNames(),
            (std::vector<std::string>{"黑体", "楷体", "宋体", "微软雅黑", "幼圆"}));
  EXPECT_EQ(*table.find("黑体"), "/home/u/.fonts/simhei.ttf");
  EXPECT_EQ(*table.find("楷体"), "/usr/share/fonts/arphic/ukai.ttc");
  EXPECT_EQ(*table.find("宋体"), "/usr/share/fonts/arphic/uming.ttc");
  EXPECT_EQ(*table.find("微软雅黑"), "/fonts/msyh.ttc");  // msyh.ttc without msyh.ttf
  EXPECT_EQ(*table.find("幼圆"), "/fonts/YOUYUAN.TTF");
  EXPECT_EQ(table.find("阿里普惠体"), nullptr);
  EXPECT_EQ(table.find("楷体_GB2312"), nullptr);
}

TEST(FontTable, SecondOriginalOnlyWhenTheFirstIsMissing) {
  FontFileTable table = buildFontFileTableFrom(
      {"/a/msyh.ttc", "/b/msyh.ttf", "/c/simyou.ttf", "/c/youyuan.ttf",
       "/d/Alibaba-PuHuiTi-Regular.ttf", "/e/wqy-microhei.ttc"});
  EXPECT_EQ(*table.find("微软雅黑"), "/b/msyh.ttf");
  EXPECT_EQ(*table.find("幼圆"), "/c/simyou.ttf");
  EXPECT_EQ(*table.find("阿里普惠体"), "/d/Alibaba-PuHuiTi-Regular.ttf");
  // Six paths give three entries, as files that lose to a better candidate add none.
  EXPECT_EQ(table.entries.size(), 3u);
}

TEST(FontTable, NoFontsGivesAnEmptyList) {
  FontFileTable table = buildFontFileTableFrom({"/x/DejaVuSans.ttf"});
  EXPECT_TRUE(table.entries.empty());
  EXPECT_TRUE(table.displayNames().empty());
}

TEST(FontTable, SystemFontsThroughFontconfig) {
  // The CJK font packages are part of the machine's setup.
  FontFileTable table = buildFontFileTable();
  const std::string* heiti = table.find("黑体");
  // An ASSERT, because the pointer is dereferenced right after.
  ASSERT_NE(heiti, nullptr);
  EXPECT_EQ(heiti->front(), '/');
  FILE* file = std::fopen(heiti->c_str(), "rb");
  EXPECT_NE(file, nullptr) << *heiti;
  if (file) std::fclose(file);
}
