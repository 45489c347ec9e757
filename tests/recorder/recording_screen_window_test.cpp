// The real program with a window manager: a recording saved from the
// recorder, whose file dialog and completion prompt must open above the
// save dialog and the recorder (kept on top), take the focus, and whose
// answer must not end the program while the main window is hidden.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/image_fixtures.h"
#include "support/program_on_screen.h"

namespace {
const char* const MainTitle = "Reravevodudedovod";
const char* const RecorderTitle = "Pelorin屏幕录制工具";
const char* const SaveTitle = "^保存$";
const char* const GifDialogTitle = "gif动态图保存到";
const char* const PromptTitle = "^完成$";

// Chooses files in the add command's dialog (the toolbar's first button).
bool addPhoto(ProgramOnScreen& program, const std::string& window, const std::string& path) {
  std::string dialog;
  for (int attempt = 0; attempt < 3 && dialog.empty(); ++attempt) {
    clickInWindow(window, 30, 28);
    dialog = program.findWindow("选择图片 - 支持多选", 10);
  }
  if (dialog.empty()) return false;
  waitMilliseconds(300);
  typeText("\"" + path + "\"");
  pressKeys("Return");
  for (int i = 0; i < 100 && program.shows("选择图片"); ++i) waitMilliseconds(100);
  return !program.shows("选择图片");
}

struct PromptSeen {
  std::string recorder, saveDialog, fileDialog, prompt;
  bool fileDialogOnTop = false, fileDialogFocused = false;
  bool promptOnTop = false, promptFocused = false;
};

// The editor with one photo, the recorder from its toolbar, F8 and F9, 保存
// as a GIF into `gif`, up to the completion prompt.
PromptSeen recordAndSave(ProgramOnScreen& program, const std::string& gif) {
  PromptSeen seen;
  const std::string photo = program.folder() + "/lake.jpg";
  runConvert("-size 640x480 plasma:fractal -blur 0x1 -quality 88 '" + photo + "'");
  if (!program.start()) return seen;
  const std::string window = program.findWindow(MainTitle);
  if (window.empty() || !addPhoto(program, window, photo)) return seen;
  waitMilliseconds(500);
  for (int attempt = 0; attempt < 3 && seen.recorder.empty(); ++attempt) {
    clickInWindow(window, 172, 28);  // 屏幕录制
    seen.recorder = program.findWindow(RecorderTitle, 10);
  }
  if (seen.recorder.empty()) return seen;
  waitMilliseconds(800);
  pressKeys("F8");
  waitMilliseconds(1500);
  pressKeys("F9");
  seen.saveDialog = program.findWindow(SaveTitle, 20);
  if (seen.saveDialog.empty()) return seen;
  waitMilliseconds(500);
  clickInWindow(seen.saveDialog, 65, 192);  // 保存
  seen.fileDialog = program.findWindow(GifDialogTitle, 20);
  if (seen.fileDialog.empty()) return seen;
  waitMilliseconds(800);
  seen.fileDialogOnTop = stackedAbove(seen.fileDialog, seen.saveDialog) &&
                         stackedAbove(seen.fileDialog, seen.recorder);
  seen.fileDialogFocused = activeWindow() == seen.fileDialog;
  screenshot("recording_file_dialog");
  focusWindow(seen.fileDialog);  // typed into either way, to reach the prompt
  typeText(gif);
  pressKeys("Return");
  seen.prompt = program.findWindow(PromptTitle, 40);
  if (seen.prompt.empty()) return seen;
  waitMilliseconds(800);
  seen.promptOnTop =
      stackedAbove(seen.prompt, seen.saveDialog) && stackedAbove(seen.prompt, seen.recorder);
  seen.promptFocused = activeWindow() == seen.prompt;
  screenshot("recording_completion_prompt");
  return seen;
}
}  // namespace

TEST(RecordingOnScreen, TheFileDialogAndThePromptOpenAboveTheSaveDialogWithTheFocus) {
  if (!useScreenWithWindowManager()) GTEST_SKIP() << "needs Xvfb, openbox, xdotool and xprop";
  ProgramOnScreen program(PELORIN_GUI_PATH);
  const PromptSeen seen = recordAndSave(program, program.folder() + "/rec.gif");
  ASSERT_FALSE(seen.prompt.empty()) << "no completion prompt";
  EXPECT_TRUE(seen.fileDialogOnTop) << "the file dialog lies under the save dialog or the recorder";
  EXPECT_TRUE(seen.fileDialogFocused);
  EXPECT_TRUE(seen.promptOnTop) << "the prompt lies under the save dialog or the recorder";
  EXPECT_TRUE(seen.promptFocused);
  EXPECT_TRUE(std::filesystem::exists(program.folder() + "/rec.gif"));
  // "否" is the prompt's last button, at its bottom right: a click reaches it.
  const WindowPlace place = windowPlace(seen.prompt);
  clickInWindow(seen.prompt, place.width - 53, place.height - 24);
  for (int i = 0; i < 50 && program.shows(PromptTitle); ++i) waitMilliseconds(100);
  EXPECT_FALSE(program.shows(PromptTitle)) << "the click on 否 did not reach the prompt";
}

TEST(RecordingOnScreen, AnsweringThePromptKeepsTheEditorUntilItsOwnExit) {
  if (!useScreenWithWindowManager()) GTEST_SKIP() << "needs Xvfb, openbox, xdotool and xprop";
  ProgramOnScreen program(PELORIN_GUI_PATH);
  const PromptSeen seen = recordAndSave(program, program.folder() + "/rec.gif");
  ASSERT_FALSE(seen.prompt.empty()) << "no completion prompt";
  // An image file the orderly exit deletes: one in the program's own folder
  // inside the WorkFolder, where its frame files go.
  std::string ownFolder;
  for (const auto& item : std::filesystem::directory_iterator(program.workFolder()))
    if (item.is_directory() && item.path().filename().string().rfind("run-", 0) == 0)
      ownFolder = item.path().string();
  ASSERT_FALSE(ownFolder.empty()) << "the program has no folder of its own in " << program.workFolder();
  const std::string leftOver = ownFolder + "/left-over.jpg";
  runConvert("-size 16x16 xc:gray '" + leftOver + "'");
  // Escape, as 否: the prompt has the keyboard even where it is covered.
  pressKeys("Escape");
  for (int i = 0; i < 50 && program.shows(PromptTitle); ++i) waitMilliseconds(100);
  ASSERT_EQ(program.waitForExit(2), -1) << "the program ended with the prompt";
  EXPECT_FALSE(program.shows(PromptTitle));
  EXPECT_TRUE(program.shows(SaveTitle));
  EXPECT_TRUE(program.shows(RecorderTitle));
  // 关闭, then the recorder's close box: the editor comes back with its photo.
  clickInWindow(seen.saveDialog, 285, 192);
  for (int i = 0; i < 50 && program.shows(SaveTitle); ++i) waitMilliseconds(100);
  focusWindow(seen.recorder);
  pressKeys("alt+F4");
  const std::string window = program.findWindow(MainTitle, 20);
  ASSERT_FALSE(window.empty()) << "the main window did not come back";
  EXPECT_EQ(program.waitForExit(1), -1);
  EXPECT_TRUE(std::filesystem::exists(leftOver));
  // Its own exit: the close box of the main window, in order.
  focusWindow(window);
  pressKeys("alt+F4");
  EXPECT_EQ(program.waitForExit(20), 0);
  EXPECT_FALSE(std::filesystem::exists(leftOver));
}
