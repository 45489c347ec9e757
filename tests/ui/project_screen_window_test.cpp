// The real program with a window manager: frames imported from a GIF, the
// window closed, the exit question answered with 保存, and a second run
// started with the project file shows the same frames.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "project/project_archive.h"
#include "support/image_fixtures.h"
#include "support/program_on_screen.h"
#include "support/temp_environment.h"

namespace {
const char* const MainTitle = "Reravevodudedovod";
const char* const QuestionTitle = "^确认$";
const char* const SaveTitle = "^保存工程$";

// The frame files of a run (in its WorkFolder or its own folder inside),
// by name, with their bytes.
std::map<std::string, std::string> frameFiles(const std::string& workFolder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(workFolder, error))
    if (entry.is_regular_file() && entry.path().extension() == ".png")
      files[entry.path().string()] = readText(entry.path().string());
  return files;
}

std::vector<std::string> contents(const std::map<std::string, std::string>& files) {
  std::vector<std::string> bytes;
  for (const auto& file : files) bytes.push_back(file.second);
  return bytes;
}

std::string manifestOf(const std::string& project) {
  std::vector<ArchiveMember> members;
  std::string error, text;
  if (listArchive(project, members, error) != ArchiveProblem::None) return "";
  for (const ArchiveMember& member : members)
    if (member.name == "project.txt") readArchiveMember(project, member, 1 << 20, text);
  return text;
}

// Closes the main window as a person would (Alt+F4) and answers the
// question with 保存 (its first button), then names the file in the save
// dialog. False when a window did not come.
bool closeAndSave(ProgramOnScreen& program, const std::string& window, const std::string& project,
                  const std::string& shotName) {
  focusWindow(window);
  waitMilliseconds(300);
  pressKeys("alt+F4");
  const std::string question = program.findWindow(QuestionTitle, 20);
  if (question.empty()) return false;
  waitMilliseconds(800);
  if (!shotName.empty()) screenshot(shotName);
  pressKeys("Return");
  if (program.findWindow(SaveTitle, 20).empty()) return false;
  waitMilliseconds(500);
  typeText(project);
  pressKeys("Return");
  return true;
}
}  // namespace

TEST(ProjectOnScreen, ImportedFramesSurviveARestartThroughTheExitQuestion) {
  if (!useScreenWithWindowManager()) GTEST_SKIP() << "needs Xvfb, openbox, xdotool and xprop";
  TempFolder kept;
  const std::string project = kept / "work.pgproj";
  std::vector<std::string> imported;
  {
    ProgramOnScreen first(PELORIN_GUI_PATH);
    const std::string animation = first.folder() + "/anim.gif";
    ASSERT_TRUE(runConvert("-delay 25 -size 160x120 plasma:red-yellow plasma:blue-green -delay 60 "
                           "plasma:white-black -loop 0 '" + animation + "'"));
    ASSERT_TRUE(first.start({animation}));
    const std::string window = first.findWindow(MainTitle);
    ASSERT_FALSE(window.empty());
    for (int i = 0; i < 300 && frameFiles(first.workFolder()).size() < 3; ++i) waitMilliseconds(100);
    ASSERT_EQ(frameFiles(first.workFolder()).size(), 3u) << "the GIF import did not make its frames";
    waitMilliseconds(1000);
    imported = contents(frameFiles(first.workFolder()));
    ASSERT_TRUE(closeAndSave(first, window, project, "project_exit_question"));
    ASSERT_EQ(first.waitForExit(30), 0) << "the program did not end after the save";
  }
  ASSERT_TRUE(std::filesystem::exists(project));
  const std::string savedManifest = manifestOf(project);
  ASSERT_FALSE(savedManifest.empty());

  ProgramOnScreen second(PELORIN_GUI_PATH);
  ASSERT_TRUE(second.start({project}));
  const std::string window = second.findWindow(MainTitle);
  ASSERT_FALSE(window.empty());
  for (int i = 0; i < 300 && frameFiles(second.workFolder()).size() < 3; ++i) waitMilliseconds(100);
  waitMilliseconds(1000);
  screenshot("project_reopened");
  // The same pictures, in the new run's own folder.
  EXPECT_EQ(contents(frameFiles(second.workFolder())), imported);
  // Saving again gives the same manifest: the same frames in the same
  // order with the same delays, captions and marks, and the same panel.
  const std::string again = kept / "again.pgproj";
  ASSERT_TRUE(closeAndSave(second, window, again, ""));
  ASSERT_EQ(second.waitForExit(30), 0);
  EXPECT_EQ(manifestOf(again), savedManifest);
}
