/*
 * Checks how a project's panel choices travel into the output settings and back, and the question
 * asked before the program closes. The panel test is a round trip: it applies a panel, then reads
 * one back from the same settings and last size entry. The exit tests cover what each button means
 * and which frames call for the question at all.
 */
#include <gtest/gtest.h>

#include "app/project_session.h"
#include "app/startup.h"
#include "support/media_fixtures.h"
#include "support/recording_services.h"

TEST(ProjectSession, PanelChoicesComeBackIntoTheOutputSettings) {
  struct Case {
    const char* what;
    ProjectPanel panel;
    int width, height;
    bool fromFirst;
    int shownEntry;
    bool inserted;
  };
  // The first three numbers of a panel are its size entry, width and height. Entry 0 takes the
  // size from the first frame, entry 9 is a preset, and 333 x 222 is in no preset, so it is
  // inserted and shown as entry 14.
  const std::vector<Case> cases = {
      {"first image", {0, 400, 400, 0, 3, 0, 0}, 400, 400, true, 0, false},
      {"preset", {9, 640, 480, 4, 7, 6, 3}, 640, 480, false, 9, false},
      {"custom size not in the list", {14, 333, 222, 9, 12, 10, 13}, 333, 222, false, 14, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> presets = sizePresetList();
    OutputSettings output;
    int lastSizeEntry = 0;
    const SizeChoice shown = applyProjectPanel(c.panel, output, presets, lastSizeEntry);
    EXPECT_EQ(output.width, c.width);
    EXPECT_EQ(output.height, c.height);
    EXPECT_EQ(output.sizeFromFirstFrame, c.fromFirst);
    EXPECT_EQ(shown.selectEntry, c.shownEntry);
    EXPECT_EQ(shown.insertedEntry, c.inserted);
    EXPECT_EQ(output.loopIndex, c.panel.loopEntry);
    EXPECT_EQ(output.colourListIndex, c.panel.colourEntry);
    EXPECT_EQ(output.uniformityIndex, c.panel.uniformityEntry);
    EXPECT_EQ(output.ditherLevel, ditherLevelForIndex(c.panel.ditherEntry));
    // And what the panel then says is what the project said.
    const ProjectPanel again = projectPanelOf(output, lastSizeEntry);
    EXPECT_EQ(again.sizeEntry, c.panel.sizeEntry);
    EXPECT_EQ(again.width, c.width);
    EXPECT_EQ(again.height, c.height);
    EXPECT_EQ(again.loopEntry, c.panel.loopEntry);
    EXPECT_EQ(again.colourEntry, c.panel.colourEntry);
    EXPECT_EQ(again.uniformityEntry, c.panel.uniformityEntry);
    EXPECT_EQ(again.ditherEntry, c.panel.ditherEntry);
  }
}

TEST(ProjectSession, TheExitQuestionAndItsThreeAnswers) {
  struct Case {
    int button;
    ExitAnswer expected;
  };
  for (const Case& c : {Case{ResultYes, ExitAnswer::Save}, Case{ResultNo, ExitAnswer::DontSave},
                        Case{ResultCancel, ExitAnswer::Cancel}}) {
    // A new recorder for each answer, so that the count of one message below covers this question
    // alone.
    RecordingServices recorder;
    recorder.answer = c.button;
    EXPECT_EQ(askSaveBeforeExit(), c.expected);
    ASSERT_EQ(recorder.messages().size(), 1u);
    const MessageRequest asked = recorder.messages().front();
    EXPECT_EQ(asked.text, "关闭后导入的帧将被删除，是否保存工程？");
    EXPECT_EQ(asked.buttons, MessageButtons::YesNoCancel);
    EXPECT_EQ(asked.buttonLabels, (std::vector<std::string>{"保存", "不保存", "取消"}));
  }
}

TEST(ProjectSession, OnlyFramesOfTheWorkFolderNeedTheQuestion) {
  FrameList frames;
  EXPECT_FALSE(exitNeedsSaveQuestion(frames, "/w/temp"));
  appendPlainFrames(frames, 2, "/home/me/a.png");
  EXPECT_FALSE(exitNeedsSaveQuestion(frames, "/w/temp"));
  // One frame inside the folder is enough, even beside two from elsewhere and although it lies one
  // level down.
  appendPlainFrames(frames, 1, "/w/temp/run-1/10-00-00-1001.jpg");
  EXPECT_TRUE(exitNeedsSaveQuestion(frames, "/w/temp"));
}
