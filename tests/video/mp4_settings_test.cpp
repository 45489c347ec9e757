/*
 * Pins down the pure helpers behind an MP4 run, which turn stored settings, a chosen file type, a
 * path or a frame count into encoder values and display text, with out-of-range input checked
 * beside the normal cases.
 */
#include "video/mp4_settings.h"

#include <gtest/gtest.h>

#include "video/mp4_encode.h"

namespace {

TEST(Mp4SettingsTest, QmaxByQualityLevel) {
  // Levels outside 1..4 give 23, the same as level 2.
  const std::pair<int, int> cases[] = {{1, 18}, {2, 23}, {3, 28}, {4, 35}, {0, 23}, {5, 23}, {-1, 23}};
  for (auto [level, qmax] : cases) EXPECT_EQ(qmaxForQuality(level), qmax) << level;
}

TEST(Mp4SettingsTest, ProfileNames) {
  EXPECT_STREQ(h264ProfileName(0), "Baseline");
  EXPECT_STREQ(h264ProfileName(1), "Main");
  // Any number other than 0 or 1 gives High, negatives included.
  EXPECT_STREQ(h264ProfileName(2), "High");
  EXPECT_STREQ(h264ProfileName(5), "High");
  EXPECT_STREQ(h264ProfileName(-1), "High");
}

TEST(Mp4SettingsTest, EvenSizes) {
  // Odd sizes go up, never down, because 4:2:0 chroma covers pixels in pairs.
  EXPECT_EQ(evenSize(401), 402);
  EXPECT_EQ(evenSize(400), 400);
  EXPECT_EQ(evenSize(1), 2);
}

TEST(Mp4SettingsTest, QualityFromChosenFileType) {
  EXPECT_EQ(qualityForFileType(4, 2), 4);
  EXPECT_EQ(qualityForFileType(1, 3), 1);
  // A choice outside 1..4 keeps the second argument, the current level.
  EXPECT_EQ(qualityForFileType(0, 3), 3);
  EXPECT_EQ(qualityForFileType(5, 2), 2);
}

TEST(Mp4SettingsTest, FileTypesLineUpWithIdeographicSpaces) {
  EXPECT_STREQ(Mp4QualityFileTypes[0], "视频 - 高质量\u3000 (*.mp4)");
  EXPECT_STREQ(Mp4QualityFileTypes[3], "视频 - 低质量\u3000 (*.mp4)");
}

TEST(Mp4SettingsTest, Mp4ExtensionIsAppendedUnlessPresent) {
  // The match ignores case and needs the dot; another extension is kept, not replaced.
  const std::pair<const char*, const char*> cases[] = {
      {"clip.MP4", "clip.MP4"},
      {"clip.mp4", "clip.mp4"},
      {"clip.avi", "clip.avi.mp4"},
      {"/home/u/视频/clip", "/home/u/视频/clip.mp4"},
      {"mp4", "mp4.mp4"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(withMp4Extension(in), out) << in;
}

TEST(Mp4SettingsTest, DefaultFileNameByMode) {
  std::tm time{};
  time.tm_year = 2024 - 1900;
  // tm_mon counts from 0, so 4 prints as 05.
  time.tm_mon = 4;
  time.tm_mday = 1;
  time.tm_hour = 9;
  time.tm_min = 30;
  time.tm_sec = 5;
  EXPECT_EQ(mp4DefaultFileName(1, time, "/a/b.jpg"), "2024_05_01_093005");
  // Only the last extension is dropped.
  EXPECT_EQ(mp4DefaultFileName(2, time, "/photos/trip.day1.jpg"), "trip.day1");
  EXPECT_EQ(mp4DefaultFileName(2, time, "/photos/noext"), "noext");
  EXPECT_EQ(mp4DefaultFileName(0, time, "/a/b.jpg"), "");
  EXPECT_EQ(mp4DefaultFileName(7, time, "/a/b.jpg"), "");
}

TEST(Mp4SettingsTest, ProgressTextWidthFollowsFrameCount) {
  EXPECT_EQ(frameProgressText("处理图片", 3, 9), "处理图片: 3 / 9");
  // The frame number is padded to the digits of the total: 3 of 10 gets one extra space.
  EXPECT_EQ(frameProgressText("处理图片", 3, 10), "处理图片:  3 / 10");
  EXPECT_EQ(frameProgressText("处理图片", 42, 99), "处理图片: 42 / 99");
  EXPECT_EQ(frameProgressText("处理帧", 7, 100), "处理帧:   7 / 100");
  EXPECT_EQ(frameProgressText("处理图片", 1500, 1900), "处理图片: 1500 / 1900");
}

}  // namespace
