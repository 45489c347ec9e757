/*
 * Checks how the frame list treats row numbers and how a delay is written as text. insertAt()
 * brings an index outside the list to the nearer end, while at() and removeAt() answer null there
 * and change nothing.
 */
#include <gtest/gtest.h>

#include "project/frame_list.h"

namespace {
FrameList listOf(int n) {
  FrameList list;
  for (int i = 0; i < n; ++i) list.append(makeFrameEntry("f" + std::to_string(i), 0.1));
  return list;
}
}  // namespace

TEST(FrameList, InsertAtClampsIndex) {
  FrameList list = listOf(3);
  // -5 goes to the front and 100 to the end. "back" is added at row 4 and moves to row 5 when
  // "middle" goes in at row 2.
  list.insertAt(-5, makeFrameEntry("front", 0.1));
  list.insertAt(list.count(), makeFrameEntry("back", 0.1));
  list.insertAt(2, makeFrameEntry("middle", 0.1));
  list.insertAt(100, makeFrameEntry("far", 0.1));
  ASSERT_EQ(list.count(), 7);
  EXPECT_EQ(list.at(0)->sourcePath, "front");
  EXPECT_EQ(list.at(1)->sourcePath, "f0");
  EXPECT_EQ(list.at(2)->sourcePath, "middle");
  EXPECT_EQ(list.at(3)->sourcePath, "f1");
  EXPECT_EQ(list.at(5)->sourcePath, "back");
  EXPECT_EQ(list.at(6)->sourcePath, "far");
  EXPECT_EQ(list.at(7), nullptr);
}

TEST(FrameList, OutOfRangeGivesNullAndNoChange) {
  FrameList list = listOf(2);
  EXPECT_EQ(list.at(2), nullptr);
  EXPECT_EQ(list.at(-1), nullptr);
  EXPECT_EQ(list.removeAt(2), nullptr);
  EXPECT_EQ(list.removeAt(-1), nullptr);
  EXPECT_EQ(list.count(), 2);
  auto removed = list.removeAt(0);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->sourcePath, "f0");
  EXPECT_EQ(list.at(0)->sourcePath, "f1");
}

TEST(FrameList, DelayText) {
  struct Case { double delay; const char* text; };
  // Two decimals are written and trailing zeros dropped, but only behind the point, so 10 stays
  // "10". The double 0.005 lies just above the half and rounds up, unlike the float.
  for (const Case& c : {Case{0.2f, "0.2秒"}, Case{1.0, "1秒"}, Case{10.0, "10秒"},
                        Case{0.15f, "0.15秒"}, Case{0.0, "0秒"}, Case{0.005, "0.01秒"},
                        // "%1.2f" decides the rounding: the float 0.005 lies below
                        // the half, 0.125 is an exact tie (to even), 99.999 carries.
                        Case{0.005f, "0秒"}, Case{0.125f, "0.12秒"}, Case{99.999, "100秒"},
                        Case{99.999f, "100秒"}, Case{1.05f, "1.05秒"}, Case{60, "60秒"},
                        Case{0.5f, "0.5秒"}, Case{-1.5f, "-1.5秒"}, Case{-2, "-2秒"}})
    EXPECT_EQ(formatDelayText(c.delay), c.text) << c.delay;
}
