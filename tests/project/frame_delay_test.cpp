/*
 * Checks how a delay is read from typed text, set or adjusted over a scope of frames, and summed
 * up as the animation length. A DelayTarget pairs a scope with a selection, and the scope
 * functions answer whether they acted. Where the status text matters, a RecordingServices object
 * is created before the delay calls, and lastStatus() reads what it gathered.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "project/frame_delay.h"
#include "support/recording_services.h"

namespace {
FrameList framesOf(std::initializer_list<float> delays) {
  FrameList frames;
  for (float delay : delays) frames.append(makeFrameEntry("f", delay));
  return frames;
}

std::string lastStatus(const RecordingServices& recorder, int part) {
  std::string text = "(none)";
  // The loop runs to the end, so the latest text written to the part wins. "(none)" remains if the
  // part was not written.
  for (const auto& [p, t] : recorder.statusParts())
    if (p == part) text = t;
  return text;
}
}  // namespace

TEST(DelayInput, AcceptedAndRefusedTexts) {
  struct Case {
    const char* text;
    bool accepted;
    float seconds;
  };
  // Both ends of the range count as inside, so "60.00" passes and "60.01" does not. A digit has to
  // come first: "5." is taken but ".5" is not. Blanks around the number are dropped, and signs of
  // an exponent are refused.
  for (const Case& c : {Case{"60", true, 60}, Case{"0", true, 0}, Case{"5.", true, 5},
                        Case{" 0.25\t", true, 0.25f}, Case{"60.00", true, 60},
                        Case{"60.01", false, 0}, Case{".5", false, 0}, Case{"1.2.3", false, 0},
                        Case{"abc", false, 0}, Case{"-1", false, 0}, Case{"-", false, 0},
                        Case{"1e1", false, 0}}) {
    DelayInput input = parseDelayInput(c.text);
    EXPECT_EQ(input.accepted, c.accepted) << c.text;
    if (c.accepted) EXPECT_FLOAT_EQ(input.seconds, c.seconds) << c.text;
    else EXPECT_EQ(input.message, "要求 0.00 和 60.00 之间的数") << c.text;
  }
  // Text with nothing but white space is treated like empty text and gets a request for input, not
  // the message about the range.
  EXPECT_EQ(parseDelayInput("  \r\n").message, "请输入延迟，单位：秒");
  EXPECT_EQ(parseDelayInput("").message, "请输入延迟，单位：秒");
  // "-0" is no value below 0; it is taken as a plain 0.
  for (const char* zero : {"-0", "-0.00"}) {
    DelayInput input = parseDelayInput(zero);
    ASSERT_TRUE(input.accepted) << zero;
    // -0 compares equal to 0, so only the sign bit can tell them apart.
    EXPECT_FALSE(std::signbit(input.seconds)) << zero;
    EXPECT_EQ(formatDelayText(input.seconds), "0秒") << zero;
  }
  // The edit holds five characters: "0.5" survives, the rest is cut off.
  EXPECT_TRUE(parseDelayInput("0.500000").accepted);
}

TEST(DelayAdjust, ClampsAtZeroButNotAbove) {
  RecordingServices recorder;
  FrameList frames = framesOf({0.5f, 59.5f});
  DelayTarget first{DelayScope::FocusedRow, {{0}, 0}};
  // 0.5 - 1 would be -0.5, and the result is held at 0.
  EXPECT_TRUE(adjustDelayForScope(frames, first, -1.0f));
  EXPECT_EQ(frames.at(0)->delay, 0.0);
  EXPECT_EQ(frames.at(0)->delayText, "0秒");
  DelayTarget second{DelayScope::FocusedRow, {{1}, 1}};
  // 59.5 + 1 gives 60.5, above the 60 that typed input may reach. The limit belongs to the input,
  // not to the adjustment.
  adjustDelayForScope(frames, second, 1.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(frames.at(1)->delay), 60.5f);
  EXPECT_EQ(frames.at(1)->delayText, "60.5秒");
  EXPECT_EQ(lastStatus(recorder, 2), "动画长度: 00:01:00.500");
}

TEST(DelayScopes, EachScopeTakesItsFrames) {
  RecordingServices recorder;
  FrameList frames = framesOf({0.1f, 0.1f, 0.1f, 0.1f});
  frames.at(1)->isTransition = 1;
  frames.at(2)->isTransition = 1;
  struct Case {
    DelayTarget target;
    std::vector<double> expected;
  };
  const float d = 0.3f;
  // The float 0.1 widened to double, which is what the list stores after setDelay(). The double
  // literal 0.1 would fail the exact comparison below.
  const double o = 0.1f;
  // FocusedRow changes row 3 alone although row 1 is selected too, and SelectedRows needs no
  // focus. The last three scopes work without any selection.
  for (const Case& c : {Case{{DelayScope::FocusedRow, {{1, 3}, 3}}, {o, o, o, d}},
                        Case{{DelayScope::SelectedRows, {{0, 2}, -1}}, {d, o, d, o}},
                        Case{{DelayScope::AllFrames, {}}, {d, d, d, d}},
                        Case{{DelayScope::TransitionFrames, {}}, {o, d, d, o}},
                        Case{{DelayScope::OrdinaryFrames, {}}, {d, o, o, d}}}) {
    // All cases share one list, so the delays are reset before each.
    for (int i = 0; i < 4; ++i) setDelay(frames, i, 0.1f);
    EXPECT_TRUE(setDelayForScope(frames, c.target, d));
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(frames.at(i)->delay, c.expected[i]) << static_cast<int>(c.target.scope) << " row " << i;
  }
}

TEST(DelayScopes, FocusedScopeWithoutARowDoesNothingAtAll) {
  RecordingServices recorder;
  FrameList frames = framesOf({0.1f});
  // The focused row must also be selected: here row 0 is selected without focus, and in the next
  // call it has focus but is not selected. Both are refused before any status text is written.
  EXPECT_FALSE(setDelayForScope(frames, {DelayScope::FocusedRow, {{0}, -1}}, 2.0f));
  EXPECT_FALSE(adjustDelayForScope(frames, {DelayScope::FocusedRow, {{}, 0}}, 1.0f));
  EXPECT_FLOAT_EQ(static_cast<float>(frames.at(0)->delay), 0.1f);
  EXPECT_TRUE(recorder.statusParts().empty());
  // Scope 3 with no transition frames changes nothing but still refreshes.
  EXPECT_TRUE(setDelayForScope(frames, {DelayScope::TransitionFrames, {}}, 2.0f));
  EXPECT_FLOAT_EQ(static_cast<float>(frames.at(0)->delay), 0.1f);
  EXPECT_EQ(lastStatus(recorder, 2), "动画长度: 00:00:00.100");
}

TEST(AnimationLength, Forms) {
  // An empty list ends in ".0", while the other lengths show three digits.
  EXPECT_EQ(animationLengthText(FrameList()), "动画长度: 00:00:00.0");
  EXPECT_EQ(animationLengthText(framesOf({0.5f, 0.25f})), "动画长度: 00:00:00.750");
  // The float nearest 2.1 lies just below it, and milliseconds are cut off, not rounded, so
  // 2.0999999 shows as 2.099.
  EXPECT_EQ(animationLengthText(framesOf({2.1f})), "动画长度: 00:00:02.099");
  // A total beyond int's range stops at its end instead of an undefined conversion.
  EXPECT_EQ(animationLengthText(framesOf({1e30f})), "动画长度: 596523:14:07.000");
  EXPECT_EQ(animationLengthText(framesOf({60, 30, 15.5f})), "动画长度: 00:01:45.500");
  FrameList hours;
  for (int i = 0; i < 1900; ++i) hours.append(makeFrameEntry("f", 60.0f));
  // 1900 frames of 60 seconds are 114000 seconds, or 31 hours and 40 minutes. Hours run past 24
  // without turning into days.
  EXPECT_EQ(animationLengthText(hours), "动画长度: 31:40:00.000");
}
