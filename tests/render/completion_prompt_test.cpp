/*
 * Checks the question shown when an output file is finished, and what each answer leads to: a page
 * that plays the file is opened, the question is switched off for that kind of file, or nothing
 * happens. The message box is replaced by a recorder that returns a preset answer and keeps what
 * was shown. The browser is replaced by a script that writes down its argument. Both must be set
 * up before showCompletionPrompt is called, and the tests then read back the messages, the stored
 * settings and the script's file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/completion_prompt.h"
#include "app/settings.h"
#include "platform/app_paths.h"
#include "platform/registry.h"
#include "support/planted_names.h"
#include "support/recording_services.h"
#include "support/temp_environment.h"

namespace {

// A browser stand-in that writes the address it was given into a file.
class PromptTest : public ::testing::Test {
protected:
  void SetUp() override {
    // appPaths() is shared by the whole process and the tests redirect it, so TearDown puts the
    // saved value back.
    savedPaths = appPaths();
    appPaths().programFolder = user.root / "program";
    makeFolder(appPaths().programFolder);
    opened = user.root / "opened.txt";
    opener = user.root / "opener.sh";
    // printf '%s' adds no newline, so the file holds exactly the address and can be compared as it
    // is.
    writeText(opener, "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + "'\n");
    chmod(opener.c_str(), 0755);
    user.environment.set("PELORIN_GIF_BROWSER", opener);
  }
  void TearDown() override { appPaths() = savedPaths; }

  std::string openedAddress() {
    // The opener runs detached; wait for what it wrote.
    for (int i = 0; i < 200 && readText(opened).empty(); ++i) usleep(10000);
    // After 200 waits of 10 ms, about two seconds, this returns an empty string, so an opener that
    // never ran shows up as a failed comparison and not as a hang.
    return readText(opened);
  }
  uint32_t stored(const char* name) {
    // 99 is not a value the tests expect, so a read that stores nothing cannot pass for a saved 0.
    uint32_t value = 99;
    readRegistryDword(RegistryRoot::CurrentUser, SettingsKey, name, &value);
    return value;
  }

  IsolatedUser user;
  AppPaths savedPaths;
  RecordingServices recorder;
  Settings settings;
  std::string opened, opener;
};

}  // namespace

// The dot is part of the match and case is ignored. Whatever does not end that way is Video, as
// "/a/gif" shows.
TEST(OutputKind, ByTheEndOfThePath) {
  EXPECT_EQ(outputKindOf("/a/b.gif"), OutputKind::Gif);
  EXPECT_EQ(outputKindOf("/a/b.GIF"), OutputKind::Gif);
  EXPECT_EQ(outputKindOf("/a/b.mp4"), OutputKind::Video);
  EXPECT_EQ(outputKindOf("/a/gif"), OutputKind::Video);
}

TEST_F(PromptTest, ViewWritesThePageAndOpensIt) {
  recorder.answer = ResultYes;
  EXPECT_EQ(showCompletionPrompt(settings, "/tmp/x.GIF"), PromptAnswer::View);
  ASSERT_EQ(recorder.messages().size(), 1u);
  const MessageRequest shown = recorder.messages()[0];
  EXPECT_EQ(shown.text, "gif动态图已生成，是否要查看？");
  EXPECT_EQ(shown.title, "完成");
  EXPECT_EQ(shown.icon, MessageIcon::Information);
  EXPECT_EQ(shown.buttons, MessageButtons::YesNoCancel);
  // The labels follow the order Yes, No, Cancel. "No" therefore carries the "don't ask again"
  // label, and the plain refusal is Cancel; the answers in the other tests rely on this.
  EXPECT_EQ(shown.buttonLabels, (std::vector<std::string>{"查看", "不再提示", "否"}));
  const std::string page = appPaths().programFolder + "/play.html";
  EXPECT_EQ(openedAddress(), page);
  EXPECT_NE(readText(page).find("file:///tmp/x.GIF"), std::string::npos);
}

TEST_F(PromptTest, NoMoreTurnsOffOnlyThatKind) {
  recorder.answer = ResultNo;
  EXPECT_EQ(showCompletionPrompt(settings, "/tmp/x.gif"), PromptAnswer::NoMore);
  EXPECT_EQ(settings.gifCompletedAlert, 0);
  EXPECT_EQ(stored(settings_names::GifCompletedAlert), 0u);
  // The alert is now off, so the call returns before any message: the count stays at 1. The mp4
  // question below still appears because it has its own setting.
  EXPECT_EQ(showCompletionPrompt(settings, "/tmp/y.gif"), PromptAnswer::NotShown);
  EXPECT_EQ(recorder.messages().size(), 1u);
  recorder.answer = ResultCancel;
  EXPECT_EQ(showCompletionPrompt(settings, "/tmp/y.mp4"), PromptAnswer::No);
  ASSERT_EQ(recorder.messages().size(), 2u);
  EXPECT_EQ(recorder.messages()[1].text, "视频文件已生成，是否查看该视频？");
  EXPECT_EQ(settings.mp4CompletedAlert, 1);
  EXPECT_FALSE(readText(opened).size());
}

TEST_F(PromptTest, WithoutAPageTheFileItselfIsOpened) {
  // A program folder that cannot take the page.
  appPaths().programFolder = user.root / "missing";
  // The page cannot be written because the folder does not exist, so the browser must be given the
  // path of the video itself.
  recorder.answer = ResultYes;
  showCompletionPrompt(settings, "/tmp/v.mp4");
  EXPECT_EQ(openedAddress(), "/tmp/v.mp4");
}

TEST_F(PromptTest, NoProgramToOpenTheFile) {
  appPaths().programFolder = user.root / "missing";
  user.environment.set("PELORIN_GIF_BROWSER", user.root / "no-such-opener");
  recorder.answer = ResultYes;
  showCompletionPrompt(settings, "/tmp/v.gif");
  // The first message is the question, the second the hint that no program could open the file.
  // The hint's wording depends on the kind of file.
  ASSERT_EQ(recorder.messages().size(), 2u);
  EXPECT_EQ(recorder.messages()[1].text, "请先设置gif动态图的默认【打开方式】");
  EXPECT_EQ(recorder.messages()[1].title, "提示");
  showCompletionPrompt(settings, "/tmp/v.mp4");
  EXPECT_EQ(recorder.messageTexts().back(), "请先设置mp4视频文件的默认【打开方式】");
}

// "查看" with a FIFO planted as "play.html" neither blocks nor opens it: the
// page takes its place and the browser gets it.
TEST_F(PromptTest, ViewReplacesAPlantedFifoPage) {
  HangGuard guard;
  const std::string page = appPaths().programFolder + "/play.html";
  PlantedNames planted = plantNames({user.root / "unused", page}, user.root / "outside");
  // Makes sure the FIFO really was planted; otherwise the test would pass without exercising the
  // replacement.
  ASSERT_EQ(planted.fifos.size(), 1u);
  recorder.answer = ResultYes;
  EXPECT_EQ(showCompletionPrompt(settings, "/tmp/y.mp4"), PromptAnswer::View);
  EXPECT_EQ(openedAddress(), page);
  struct stat info {};
  // lstat looks at the name itself, so a symbolic link to a regular file would not satisfy the
  // check below.
  ASSERT_EQ(::lstat(page.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_NE(readText(page).find("file:///tmp/y.mp4"), std::string::npos);
}
