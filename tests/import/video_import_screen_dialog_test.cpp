// The real program with a window manager: "导入视频" with its stop question
// open. The question belongs to the dialog (above it, with the focus) and
// the import waits for its answer, so the dialog never closes from under
// it. The ratio list opens with a click.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/media_fixtures.h"
#include "support/program_on_screen.h"

namespace {
const char* const MainTitle = "Reravevodudedovod";
const char* const ImportTitle = "导入视频";
const char* const QuestionTitle = "^确认$";

// Frames the import wrote, in the program's own folder inside the WorkFolder.
int framesWritten(const std::string& workFolder) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(workFolder, error))
    if (entry.path().extension() == ".jpg") ++count;
  return count;
}

// The video through the toolbar's 导入文件 and its file dialog.
std::string openImport(ProgramOnScreen& program, const std::string& window,
                       const std::string& video) {
  std::string fileDialog;
  for (int attempt = 0; attempt < 3 && fileDialog.empty(); ++attempt) {
    clickInWindow(window, 237, 28);
    fileDialog = program.findWindow("^导入文件$", 10);
  }
  if (fileDialog.empty()) return "";
  waitMilliseconds(300);
  typeText(video);
  pressKeys("Return");
  return program.findWindow(ImportTitle, 20);
}

// A press held as a slow hand holds it (longer than the toolkit's
// double-click time), then the release, at the same place.
void slowClickInWindow(const std::string& window, int x, int y) {
  std::system(("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
               std::to_string(y) + " mousedown 1 sleep 0.8 mouseup 1")
                  .c_str());
}

// The program's visible windows now, as one text.
std::string visibleWindows(const ProgramOnScreen& program) {
  return commandOutput("xdotool search --all --pid " + std::to_string(program.pid()) +
                       " --onlyvisible 2>/dev/null | sort");
}
}  // namespace

TEST(VideoImportOnScreen, TheStopQuestionHoldsTheImportUntilItIsAnswered) {
  if (!useScreenWithWindowManager()) GTEST_SKIP() << "needs Xvfb, openbox, xdotool and xprop";
  ProgramOnScreen program(PELORIN_GUI_PATH);
  const std::string video = program.folder() + "/clip.mp4";
  // 60 s at 25 fps: 300 frames at the ratio 1/5, longer than the test waits.
  ASSERT_TRUE(runFfmpeg("-f lavfi -i testsrc=size=320x240:rate=25 -t 60 -pix_fmt yuv420p '" +
                        video + "'"));
  ASSERT_TRUE(program.start());
  const std::string window = program.findWindow(MainTitle);
  ASSERT_FALSE(window.empty());
  waitMilliseconds(500);
  const std::string dialog = openImport(program, window, video);
  ASSERT_FALSE(dialog.empty()) << "the import dialog did not open";
  waitMilliseconds(500);

  // 图帧比例 opens with a click (a pop-up window appears), Escape closes it.
  const std::string before = visibleWindows(program);
  clickInWindow(dialog, 108, 185);
  waitMilliseconds(800);
  EXPECT_NE(visibleWindows(program), before) << "the ratio list did not open";
  pressKeys("Escape");
  waitMilliseconds(300);
  ASSERT_TRUE(program.shows(ImportTitle)) << "Escape reached the dialog instead of the list";

  clickInWindow(dialog, 322, 241);  // 开始
  for (int i = 0; i < 200 && framesWritten(program.workFolder()) < 5; ++i) waitMilliseconds(50);
  ASSERT_GE(framesWritten(program.workFolder()), 5) << "the import did not start";
  clickInWindow(dialog, 400, 241);  // 取消
  const std::string question = program.findWindow(QuestionTitle, 10);
  ASSERT_FALSE(question.empty()) << "no stop question";
  waitMilliseconds(1000);
  EXPECT_TRUE(stackedAbove(question, dialog));
  EXPECT_EQ(activeWindow(), question);
  screenshot("video_import_stop_question");
  // While it is open nothing more is imported, and the dialog stays.
  const int asked = framesWritten(program.workFolder());
  waitMilliseconds(3000);
  EXPECT_EQ(framesWritten(program.workFolder()), asked) << "the import went on under the question";
  EXPECT_TRUE(program.shows(ImportTitle));
  EXPECT_FALSE(program.shows("^完成$"));

  // 否 (Escape): the import goes on.
  pressKeys("Escape");
  for (int i = 0; i < 100 && framesWritten(program.workFolder()) <= asked; ++i) waitMilliseconds(50);
  EXPECT_GT(framesWritten(program.workFolder()), asked) << "the import did not go on after 否";
  // 是 (the question's default button): it stops; its message, then the
  // dialog and the question are gone together.
  clickInWindow(dialog, 400, 241);
  ASSERT_FALSE(program.findWindow(QuestionTitle, 10).empty());
  waitMilliseconds(500);
  pressKeys("Return");
  ASSERT_FALSE(program.findWindow("^提示$", 20).empty()) << "no stopped message";
  waitMilliseconds(300);
  pressKeys("Return");
  for (int i = 0; i < 100 && program.shows(ImportTitle); ++i) waitMilliseconds(100);
  EXPECT_FALSE(program.shows(ImportTitle));
  EXPECT_FALSE(program.shows(QuestionTitle)) << "the question outlived its dialog";
  EXPECT_EQ(program.waitForExit(0), -1);
}

// A click whose press lasts a little long opens the ratio list too, and the
// list stays open to be chosen from: it opens below its box, so the release
// over the box chooses nothing.
TEST(VideoImportOnScreen, TheRatioListOpensWithASlowClick) {
  if (!useScreenWithWindowManager()) GTEST_SKIP() << "needs Xvfb, openbox, xdotool and xprop";
  ProgramOnScreen program(PELORIN_GUI_PATH);
  const std::string video = program.folder() + "/clip.mp4";
  ASSERT_TRUE(runFfmpeg("-f lavfi -i testsrc=size=320x240:rate=25 -t 4 -pix_fmt yuv420p '" +
                        video + "'"));
  ASSERT_TRUE(program.start());
  const std::string window = program.findWindow(MainTitle);
  ASSERT_FALSE(window.empty());
  waitMilliseconds(500);
  const std::string dialog = openImport(program, window, video);
  ASSERT_FALSE(dialog.empty()) << "the import dialog did not open";
  waitMilliseconds(500);
  const std::string before = visibleWindows(program);
  for (int x : {100, 128}) {  // on the text, on the arrow
    slowClickInWindow(dialog, x, 185);
    waitMilliseconds(800);
    EXPECT_NE(visibleWindows(program), before) << "the ratio list closed on the release, at " << x;
    pressKeys("Escape");
    waitMilliseconds(300);
    ASSERT_TRUE(program.shows(ImportTitle));
  }
  clickInWindow(dialog, 400, 241);  // 取消
  for (int i = 0; i < 100 && program.shows(ImportTitle); ++i) waitMilliseconds(100);
  EXPECT_FALSE(program.shows(ImportTitle));
}
