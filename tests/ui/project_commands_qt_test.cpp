// The project file in the main window: the settings menu's two entries, the
// question before an exit would delete imported frames, and a project
// opened into a window of a later run.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <gtest/gtest.h>

#include <unistd.h>

#include "common/command_ids.h"
#include "platform/file_helpers.h"
#include "project/frame_files.h"
#include "support/image_fixtures.h"
#include "support/temp_environment.h"
#include "support_gui/screenshots.h"
#include "support_gui/window_fixture.h"
#include "ui/frame_list_model_qt.h"
#include "ui/main_window.h"
#include "ui/output_group_window.h"
#include "ui/project_commands_qt.h"
#include "ui/settings_menu_window.h"

namespace {
using Strings = std::vector<std::string>;

// A frame as an import makes it: a file of the program's own in the WorkFolder.
std::string importedFrame(WindowFixture& f, const std::string& name) {
  // The place is what makes a frame count as imported: the bytes are copied into the WorkFolder,
  // while the source photo stays in the fixture's folder.
  const std::string path = joinPath(f.record.paths.workFolder, name);
  const std::string photo = makePhoto(f.folder, "source-" + name, 120, 90);
  writeBytes(path, readText(photo));
  return path;
}

void addFrames(WindowFixture& f, const Strings& paths) {
  // The dialog answer is one folder plus bare names, so the paths must not be empty and must share
  // a folder. It has to be queued before the command runs, because the command asks the dialog.
  f.dialogs.openFilesAnswers.push_back({folderPart(paths.front()), {}});
  for (const std::string& path : paths) f.dialogs.openFilesAnswers.back().names.push_back(fileNamePart(path));
  f.window->runCommand(cmd::AddImages);
}

void prepareForClose(WindowFixture& f) {
  installProjectCommands(*f.window);
  // The close button setting and the missing tray together let close() reach the exit path, which
  // the tests count through exitCalls.
  f.record.settings.closeButtonAction = 0;
  f.window->trayAvailable = [] { return false; };
}

Strings actionTexts(QMenu* menu) {
  Strings texts;
  // Separators become "-" so that a test can check their position along with the texts.
  for (QAction* action : menu->actions()) texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  return texts;
}
}  // namespace

TEST(ProjectCommands, TheSettingsMenuEndsWithTheTwoProjectEntries) {
  WindowFixture f;
  installProjectCommands(*f.window);
  QMenu* menu = buildSettingsMenu(*f.window);
  const Strings texts = actionTexts(menu);
  menu->popup(f.window->mapToGlobal(QPoint(900, 60)));
  QApplication::processEvents();
  saveScreenshot(*menu, "settings_menu_with_project_entries");
  menu->hide();
  // Stops the test here if the menu is too short, since the iterator arithmetic below would leave
  // the range.
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(Strings(texts.end() - 3, texts.end()), (Strings{"-", "保存工程…", "打开工程…"}));
  // Everything before them stands as it did.
  EXPECT_EQ(Strings(texts.begin(), texts.begin() + 3), (Strings{"gif背景填充色", "gif默认帧延迟", "生成gif的默认文件名"}));
  // The engine's last line, the language choice, comes just before them.
  EXPECT_EQ(texts[texts.size() - 4], "语言");
}

TEST(ProjectCommands, ClosingWithImportedFramesAsksAndEachAnswerDoesWhatItSays) {
  struct Case {
    const char* what;
    int button;
    bool chooseFile;      // the save dialog gives a file
    bool goodFolder;      // ... in a folder that exists
    bool exits;
    bool saved;
  };
  // The program may exit only when the user gives the frames up or the save worked. Both a
  // cancelled save dialog and a failed write must therefore act like a cancelled close.
  for (const Case& c : {Case{"cancel", ResultCancel, false, true, false, false},
                        Case{"don't save", ResultNo, false, true, true, false},
                        Case{"save", ResultYes, true, true, true, true},
                        Case{"save, dialog cancelled", ResultYes, false, true, false, false},
                        Case{"save fails", ResultYes, true, false, false, false}}) {
    SCOPED_TRACE(c.what);
    WindowFixture f;
    prepareForClose(f);
    addFrames(f, {importedFrame(f, "10-00-00-1001.jpg"), importedFrame(f, "10-00-00-1002.jpg")});
    ASSERT_EQ(f.record.frames.count(), 2);
    const std::string target = c.goodFolder ? f.folder + "/kept.pgproj" : f.folder + "/missing/kept.pgproj";
    // With no answer queued, the save dialog counts as cancelled.
    if (c.chooseFile) f.dialogs.saveFileAnswers.push_back(target);
    f.answer = c.button;
    f.window->close();
    QApplication::processEvents();
    // At least one, not exactly one: the test allows further messages, such as one after a failed
    // save, and checks the question as the first.
    ASSERT_GE(f.messages.size(), 1u);
    EXPECT_EQ(f.messages.front().text, "关闭后导入的帧将被删除，是否保存工程？");
    EXPECT_EQ(f.messages.front().buttonLabels, (Strings{"保存", "不保存", "取消"}));
    EXPECT_EQ(f.exitCalls, c.exits ? 1 : 0);
    EXPECT_EQ(fileExists(target), c.saved);
    if (!c.exits) {
      // Nothing was lost: the program still runs with its frames and files.
      EXPECT_TRUE(f.window->isVisible());
      EXPECT_EQ(f.record.frames.count(), 2);
      EXPECT_TRUE(fileExists(f.record.frames.at(0)->sourcePath));
    }
  }
}

TEST(ProjectCommands, ClosingWithOnlyTheUsersOwnFilesAsksNothing) {
  WindowFixture f;
  prepareForClose(f);
  // This photo lies outside the WorkFolder, so exiting does not delete it and there is nothing to
  // ask about.
  addFrames(f, {makePhoto(f.folder, "mine.jpg", 120, 90)});
  f.window->close();
  QApplication::processEvents();
  EXPECT_TRUE(f.messages.empty());
  EXPECT_EQ(f.exitCalls, 1);
}

TEST(ProjectCommands, AProjectOpensIntoALaterRunAsItWasSaved) {
  // Declared outside the block below because the project and mine.jpg must outlive the first
  // window.
  TempFolder kept;
  const std::string project = kept / "work.pgproj";
  Strings labels, captions;
  std::vector<std::string> pixels;
  {
    WindowFixture f;
    installProjectCommands(*f.window);
    const std::string mine = makePhoto(kept.path(), "mine.jpg", 130, 90);
    // Three calls, since one dialog answer holds one folder. The order imported, own, imported
    // makes the project mix both kinds of frame.
    addFrames(f, {importedFrame(f, "10-00-00-1001.jpg")});
    addFrames(f, {mine});
    addFrames(f, {importedFrame(f, "10-00-00-1002.jpg")});
    ASSERT_EQ(f.record.frames.count(), 3);
    f.record.frames.at(0)->delay = 0.55f;
    f.record.frames.at(0)->delayText = "0.55秒";
    f.record.frames.at(2)->isTransition = 1;
    f.record.frames.at(1)->frameText->caption = "你好";
    f.record.frames.at(1)->frameText->enabled = 1;
    // The frames were changed directly, so the list must be told that rows 0 to 2 are different
    // before the labels are read.
    f.record.frames.notifyChanged(0, 2);
    auto* output = f.window->findChild<OutputGroupWindow*>();
    // Set through the lists on screen rather than the record; after reopening, the lists are
    // compared again, and two of the record's values with them.
    output->loopList()->setCurrentIndex(3);
    output->colourList()->setCurrentIndex(8);
    output->uniformityList()->setCurrentIndex(4);
    f.dialogs.saveFileAnswers.push_back(project);
    f.window->runCommand(cmd::SaveProject);
    ASSERT_TRUE(fileExists(project));
    labels = f.rowLabels();
    // Read now, while the first run's files still exist; the block's end closes that window before
    // the later one is made.
    for (const auto& entry : f.record.frames) pixels.push_back(readText(entry->sourcePath));
  }
  WindowFixture later;
  installProjectCommands(*later.window);
  later.dialogs.openFileAnswers.push_back(project);
  later.window->runCommand(cmd::OpenProject);
  ASSERT_EQ(later.record.frames.count(), 3);
  EXPECT_EQ(later.rowLabels(), labels);
  // Compares with the float widened to double, about 0.55000001; the plain double 0.55 is a
  // different value and would not match.
  EXPECT_EQ(later.record.frames.at(0)->delay, static_cast<double>(0.55f));
  // The user's own file is still used from its own path. For the imported frames the bytes are
  // compared below, not the paths, as a later run has its own folder.
  EXPECT_EQ(later.record.frames.at(1)->sourcePath, kept / "mine.jpg");
  EXPECT_EQ(later.record.frames.at(1)->frameText->caption, "你好");
  EXPECT_EQ(later.record.frames.at(2)->isTransition, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(readText(later.record.frames.at(i)->sourcePath), pixels[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(later.window->frameListModel()->rowCount(), 3);
  EXPECT_EQ(later.status(0), "3 张图片");
  auto* output = later.window->findChild<OutputGroupWindow*>();
  EXPECT_EQ(output->loopList()->currentIndex(), 3);
  EXPECT_EQ(output->colourList()->currentIndex(), 8);
  EXPECT_EQ(output->uniformityList()->currentIndex(), 4);
  EXPECT_EQ(later.record.output.loopIndex, 3);
  EXPECT_EQ(later.record.output.colourListIndex, 8);
  // The later window held no imported frames, so opening the project had no reason to ask
  // anything.
  EXPECT_TRUE(later.messages.empty());
}

TEST(ProjectCommands, ARefusedProjectLeavesTheListAsItWas) {
  WindowFixture f;
  installProjectCommands(*f.window);
  const std::string mine = makePhoto(f.folder, "mine.jpg", 120, 90);
  addFrames(f, {mine});
  const std::string bad = f.folder + "/bad.pgproj";
  // Contents that are plainly no project, under the right extension, so the refusal has to come
  // from reading the file.
  writeBytes(bad, std::string(3000, 'x'));
  f.dialogs.openFileAnswers.push_back(bad);
  f.window->runCommand(cmd::OpenProject);
  // The file must be judged before the current list is cleared, or a refusal would lose the user's
  // frames.
  EXPECT_EQ(f.framePaths(), Strings{mine});
  EXPECT_EQ(f.window->frameListModel()->rowCount(), 1);
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(f.messages.front().text, "无法打开工程文件，该文件不是本程序的工程文件：\r\n" + bad);
}

TEST(ProjectCommands, OpeningOverImportedFramesOffersToSaveThemFirst) {
  TempFolder kept;
  const std::string project = kept / "other.pgproj";
  {
    WindowFixture f;
    installProjectCommands(*f.window);
    // The project holds one frame from the user's own file, whose path under kept later shows
    // whether the project replaced the list.
    addFrames(f, {makePhoto(kept.path(), "mine.jpg", 120, 90)});
    f.dialogs.saveFileAnswers.push_back(project);
    f.window->runCommand(cmd::SaveProject);
    ASSERT_TRUE(fileExists(project));
    EXPECT_TRUE(f.messages.empty());  // nothing imported: no question
  }
  struct Case {
    int button;
    bool opened;
  };
  // Cancel must keep the imported frame, and "don't save" must go on to replace it with the
  // project's frame. ResultYes is not tried here.
  for (const Case& c : {Case{ResultCancel, false}, Case{ResultNo, true}}) {
    WindowFixture f;
    installProjectCommands(*f.window);
    const std::string imported = importedFrame(f, "10-00-00-1001.jpg");
    addFrames(f, {imported});
    f.answer = c.button;
    // Queued in both rounds, so that in the cancel round an unchanged list cannot be put down to a
    // missing file choice.
    f.dialogs.openFileAnswers.push_back(project);
    f.window->runCommand(cmd::OpenProject);
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(f.messages.front().text, "打开工程后当前导入的帧将丢失，是否先保存工程？");
    EXPECT_EQ(f.framePaths(), c.opened ? Strings{kept / "mine.jpg"} : Strings{imported}) << c.button;
  }
}
