/*
 * Checks the delay menu from its entries to their effect on a frame list. A menu text gives the
 * scope, a command id gives the entry, and runDelayCommand applies the entry to the frames in that
 * scope. Fixed values are set or added directly, and only the "其它..." entry calls the function
 * passed in to ask for a number. The tests read the results from each frame's delay text and from
 * the status texts.
 */
#include "project/delay_menu.h"

#include <gtest/gtest.h>

#include "common/command_ids.h"
#include "support/recording_services.h"

namespace {
FrameList framesOf(std::initializer_list<float> delays) {
  FrameList frames;
  for (float delay : delays) frames.append(makeFrameEntry("f", delay));
  return frames;
}

std::vector<std::string> labels(const FrameList& frames) {
  std::vector<std::string> texts;
  for (const auto& entry : frames) texts.push_back(entry->delayText);
  return texts;
}
}  // namespace

TEST(DelayMenu, EntriesCarryTheirIdsTextsAndValues) {
  std::vector<std::string> texts;
  // The ids must follow one another without a gap, in the order of the entries. Code that adds an
  // offset to the first id, as the tests below do, depends on this.
  int id = cmd::Delay01;
  for (const DelayMenuEntry& entry : delaySetEntries()) {
    EXPECT_EQ(entry.id, id++);
    texts.push_back(entry.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"0.1秒", "0.2秒", "0.3秒", "0.4秒", "0.5秒", "1.0秒",
                                             "2.0秒", "3.0秒", "5.0秒", "其它..."}));
  texts.clear();
  id = cmd::DelayPlus001;
  for (const DelayMenuEntry& entry : delayAdjustEntries()) {
    EXPECT_EQ(entry.id, id++);
    texts.push_back(entry.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"+0.01秒", "+0.05秒", "+0.10秒", "+0.20秒", "+0.30秒",
                                             "+0.50秒", "+1.00秒", "-0.01秒", "-0.05秒", "-0.10秒",
                                             "-0.20秒", "-0.30秒", "-0.50秒", "-1.00秒"}));
  // An id that is no delay entry gives a null pointer, so callers have to check before they read
  // the entry.
  EXPECT_EQ(delayMenuEntry(cmd::QuickDelayShown), nullptr);
  EXPECT_FLOAT_EQ(delayMenuEntry(cmd::DelayMinus100)->seconds, -1.0f);
  EXPECT_FLOAT_EQ(delayMenuEntry(cmd::Delay50)->seconds, 5.0f);
}

TEST(DelayMenu, HighlightedTextsSelectTheirScope) {
  EXPECT_EQ(delayScopeForMenuText("选中图片延迟"), DelayScope::SelectedRows);
  EXPECT_EQ(delayScopeForMenuText("全部图片延迟"), DelayScope::AllFrames);
  EXPECT_EQ(delayScopeForMenuText("过渡图片延迟"), DelayScope::TransitionFrames);
  EXPECT_EQ(delayScopeForMenuText("非过渡图片延迟"), DelayScope::OrdinaryFrames);
  // Only the exact text counts: one space at the end is enough to give no scope.
  for (const char* other : {"添加图片", "调整", "", "全部图片延迟 ", "0.1秒"})
    EXPECT_FALSE(delayScopeForMenuText(other)) << other;
}

TEST(DelayMenu, CommandsSetAdjustAndAsk) {
  RecordingServices recorder;
  FrameList frames = framesOf({0.5f, 59.5f, 1.0f});
  DelayTarget all{DelayScope::AllFrames, {}};
  int asked = 0;
  // Stands in for the dialog: it counts its calls and answers as if cancelled. The count shows
  // which commands ask at all.
  auto never = [&]() -> std::optional<float> {
    ++asked;
    return std::nullopt;
  };
  // The sixth entry, "1.0秒". It sets the three different start values to the same delay, and the
  // frame's own text drops the zero and reads "1秒".
  EXPECT_TRUE(runDelayCommand(frames, all, cmd::Delay01 + 5, never));
  EXPECT_EQ(labels(frames), (std::vector<std::string>{"1秒", "1秒", "1秒"}));
  EXPECT_TRUE(runDelayCommand(frames, all, cmd::DelayPlus001 + 1, never));
  EXPECT_EQ(labels(frames), (std::vector<std::string>{"1.05秒", "1.05秒", "1.05秒"}));
  EXPECT_TRUE(runDelayCommand(frames, all, cmd::DelayMinus100, never));
  // The first step takes 1.05 down to 0.05, and the second would go below zero, so the delay stops
  // at 0.
  EXPECT_TRUE(runDelayCommand(frames, all, cmd::DelayMinus100, never));
  EXPECT_EQ(labels(frames), (std::vector<std::string>{"0秒", "0秒", "0秒"}));
  EXPECT_EQ(asked, 0);

  // "其它...": cancelled changes nothing, accepted sets the value.
  EXPECT_FALSE(runDelayCommand(frames, all, cmd::DelayOther, never));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(runDelayCommand(frames, all, cmd::DelayOther, [] { return std::optional<float>(2.5f); }));
  EXPECT_EQ(labels(frames), (std::vector<std::string>{"2.5秒", "2.5秒", "2.5秒"}));
  // Three frames of 2.5 seconds make 7.5 seconds in all, so the length shown is also brought up to
  // date by the command.
  EXPECT_EQ(recorder.statusParts().back(), (std::pair<int, std::string>{2, "动画长度: 00:00:07.500"}));

  // Not a delay command, and the focused row missing in scope 0.
  EXPECT_FALSE(runDelayCommand(frames, all, cmd::QuickDelayShown, never));
  size_t shown = recorder.statusParts().size();
  // Row 1 is selected, but this scope looks at the focused row, which is -1. The command reports
  // false, sends no status text and leaves row 1 at 2.5.
  EXPECT_FALSE(runDelayCommand(frames, {DelayScope::FocusedRow, {{1}, -1}}, cmd::Delay01, never));
  EXPECT_EQ(recorder.statusParts().size(), shown);
  EXPECT_EQ(labels(frames)[1], "2.5秒");
}
