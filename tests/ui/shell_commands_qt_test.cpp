// The window's own commands: close to the tray or exit, the orderly exit,
// the desktop shortcut, the about box, the info window.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/command_ids.h"
#include "support/image_fixtures.h"
#include "platform/app_paths.h"
#include "support/run_program.h"
#include "support/temp_environment.h"
#include "support_gui/window_fixture.h"
#include "ui/frame_list_view_qt.h"
#include "ui/info_window.h"
#include "ui/main_window.h"
#include "ui/shell_commands_qt.h"
#include "ui/tray_qt.h"

namespace {
bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}
}  // namespace

// The work folder gets one file that the exit must delete and two that it must leave: a text file
// beside it and a PNG one folder down. So the clean-up may neither empty the folder outright nor
// descend into subfolders.
TEST(ShellCommands, ClosingExitsInOrderSavingFoldersAndEmptyingTheWorkFolder) {
  WindowFixture f;
  std::string photo = makePhoto(f.folder, "a.jpg", 60, 40);
  // Choosing the picture through the dialog is what gives the window a folder to remember; the
  // registry checks below look for that folder.
  f.addThroughDialog({photo}, cmd::AddImages);
  const std::string& work = f.record.paths.workFolder;
  writeText(work + "/12-00-00-1001.png", "frame");
  writeText(work + "/notes.txt", "kept");
  makeFolder(work + "/sub");
  writeText(work + "/sub/inner.png", "kept");
  // The entry is still absent here, which proves that the later match comes from the close and not
  // from the dialog.
  EXPECT_FALSE(contains(f.registryText(), "\"file_dlg_choose_image\"=\"" + f.folder + "\""));
  f.window->close();
  EXPECT_EQ(f.exitCalls, 1);
  EXPECT_FALSE(f.window->isVisible());
  EXPECT_TRUE(contains(f.registryText(), "\"file_dlg_choose_image\"=\"" + f.folder + "\""))
      << f.registryText();
  EXPECT_FALSE(std::filesystem::exists(work + "/12-00-00-1001.png"));
  EXPECT_TRUE(std::filesystem::exists(work + "/notes.txt"));
  EXPECT_TRUE(std::filesystem::exists(work + "/sub/inner.png"));
  // The frame's own file, outside the WorkFolder, is untouched.
  EXPECT_TRUE(std::filesystem::exists(photo));
}

TEST(ShellCommands, WithATrayClosingHidesToItAndTheTrayBringsTheWindowBack) {
  WindowFixture f;
  f.record.settings.closeButtonAction = 1;
  // The replaced check makes the result independent of the desktop the tests run on.
  f.window->trayAvailable = [] { return true; };
  EXPECT_TRUE(f.window->closeHidesToTray());
  f.window->close();
  EXPECT_EQ(f.exitCalls, 0);
  EXPECT_FALSE(f.window->isVisible());
  ASSERT_NE(f.window->tray()->menu(), nullptr);
  QList<QAction*> entries = f.window->tray()->menu()->actions();
  // The checks below index entries 0 to 2, so a menu of another length must end the test here.
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0]->text().toStdString(), "显示主窗口");
  EXPECT_TRUE(entries[1]->isSeparator());
  EXPECT_EQ(entries[2]->text().toStdString(), "退出");
  entries[0]->trigger();
  EXPECT_TRUE(f.window->isVisible());
  // This close hides the window again and leaves the count at 0, so the single exit counted below
  // comes from the tray entry.
  f.window->close();
  entries[2]->trigger();
  EXPECT_EQ(f.exitCalls, 1);
}

// Without a notification area a hidden window could never come back, so the
// close exits even when the setting asks to hide.
TEST(ShellCommands, WithoutATrayClosingExitsWhateverTheSetting) {
  WindowFixture f;
  f.record.settings.closeButtonAction = 1;
  f.window->trayAvailable = [] { return false; };
  EXPECT_FALSE(f.window->closeHidesToTray());
  f.window->close();
  EXPECT_EQ(f.exitCalls, 1);
}

TEST(ShellCommands, TheDesktopShortcutIsALauncherWithAQuotedExecLine) {
  WindowFixture f;
  std::string desktop = f.user.home + "/Desktop";
  makeFolder(desktop);
  f.window->runCommand(cmd::DesktopShortcut);
  std::string link = desktop + "/制作gif动态图.desktop";
  ASSERT_TRUE(std::filesystem::exists(link));
  std::string text = readText(link);
  // The newline in the expected text pins the end of the value: an argument added after the
  // program path would fail the check.
  EXPECT_TRUE(contains(text, "Exec=" + f.record.paths.executableFolder + "/pelorin-gif\n")) << text;
  EXPECT_TRUE(contains(text, "Path=" + f.record.paths.programFolder + "\n")) << text;
  struct stat info {};
  ASSERT_EQ(::stat(link.c_str(), &info), 0);
  // The launcher must carry the owner's execute bit, which a plainly written file does not get by
  // default.
  EXPECT_TRUE(info.st_mode & S_IXUSR);
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(f.messages[0].text, "在桌面上成功创建了一个快捷启动方式");
  EXPECT_EQ(f.messages[0].icon, MessageIcon::Information);
  // A launcher that cannot be written (a folder holds its name) gives the
  // failure message.
  std::filesystem::remove(link);
  // A folder cannot be opened as a file for writing even by root, so this failure does not depend
  // on who runs the tests, as removed permissions would.
  makeFolder(link);
  f.window->runCommand(cmd::DesktopShortcut);
  ASSERT_EQ(f.messages.size(), 2u);
  EXPECT_EQ(f.messages[1].text, "在桌面上创建快捷启动方式失败");
  EXPECT_EQ(f.messages[1].icon, MessageIcon::Error);
}

TEST(ShellCommands, TheAboutBoxNamesTheProgramVersionAndSite) {
  WindowFixture f;
  f.record.settings.vendorUrl = "http://127.0.0.1:9";
  f.window->runCommand(cmd::About);
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(f.messages[0].title, "关于");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test;
  // text after the prefix is left free.
  EXPECT_EQ(f.messages[0].text.rfind("Reravevodudedovod V6.2\n\n\n制作由最多1000张图片组成的gif动态图", 0), 0u);
  EXPECT_TRUE(contains(f.messages[0].text, "官网：http://127.0.0.1:9"));
}

// With no vendor server nothing on screen leads to it: no site in the about
// box, no site button; with one, both are there.
TEST(ShellCommands, TheSiteShowsOnlyWhenThereIsAVendorServer) {
  {
    WindowFixture f;
    // The first half means something only if the fixture starts without a vendor address.
    ASSERT_TRUE(f.record.settings.vendorUrl.empty());
    f.window->runCommand(cmd::About);
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_FALSE(contains(f.messages[0].text, "官网")) << f.messages[0].text;
    EXPECT_TRUE(contains(f.messages[0].text, "屏幕录制工具：可对屏幕进行最多60秒的画面录制。"));
    EXPECT_FALSE(f.window->action(cmd::HomePage)->isVisible());
    // The guide entry stays, so hiding is limited to the site.
    EXPECT_TRUE(f.window->action(cmd::Guide)->isVisible());
  }
  WindowFixture f;
  f.record.settings.vendorUrl = "http://127.0.0.1:9";
  // The setting changed after the window was built, so this call has to bring the entries in line
  // with it.
  showVendorEntries(*f.window);
  EXPECT_TRUE(f.window->action(cmd::HomePage)->isVisible());
  EXPECT_TRUE(f.window->action(cmd::HomePage)->isEnabled());
}

// "使用指南" opens the guide beside the program (the build copies it there,
// an installation puts it under share/).
TEST(ShellCommands, TheGuideIsTheOneInstalledWithTheProgram) {
  IsolatedUser user;
  const std::string prefix = user.root / "prefix";
  makeFolder(prefix + "/bin");
  // With no guide in place yet the answer is an empty path, not a guess at where one might be.
  EXPECT_EQ(userGuidePage(prefix + "/bin"), "");
  makeFolder(prefix + "/share/pelorin-gif/guide");
  writeText(prefix + "/share/pelorin-gif/guide/index.html", "<html></html>");
  // The lookup starts from the program's folder and reaches the share folder next to it:
  // prefix/bin leads to prefix/share.
  EXPECT_EQ(userGuidePage(prefix + "/bin"), prefix + "/share/pelorin-gif/guide/index.html");
  const std::string beside = std::filesystem::path(PELORIN_GUI_PATH).parent_path().string();
  const std::string page = userGuidePage(beside);
  // The lookup gets the folder of the really built program, so this also fails when the build did
  // not copy the guide.
  ASSERT_EQ(page, beside + "/guide/index.html");
  const std::string guide = readText(page);
  for (const char* part : {"用图片制作 gif 动态图", "用视频制作", "用屏幕录制制作", "每项设置的作用"})
    EXPECT_TRUE(contains(guide, part)) << part;
  EXPECT_TRUE(std::filesystem::exists(beside + "/guide/main-window.png"));
}

TEST(ShellCommands, TheInfoWindowKeepsEntriesApartAndComesBackWhenClosed) {
  WindowFixture f;
  InfoWindow* info = f.window->infoWindow();
  appendNotice("第一条");
  // Running the pending events first lets the check hold even if the notice reaches the window
  // through the event queue.
  QApplication::processEvents();
  EXPECT_TRUE(info->isVisible());
  info->close();
  EXPECT_FALSE(info->isVisible());
  appendNotice("second\r\nline");
  QApplication::processEvents();
  EXPECT_TRUE(info->isVisible());
  // Each entry ends with a blank line and CR LF becomes a single LF. The first entry is still
  // there, so closing the window hides it without clearing its text.
  EXPECT_EQ(info->text().toStdString(), "第一条\n\nsecond\nline\n\n");
  EXPECT_EQ(info->windowTitle().toStdString(), "信息 - F2");
}

// Without a display the program says so and names the command-line tool.
TEST(ShellCommands, WithoutADisplayTheProgramNamesTheCommandLineTool) {
  IsolatedUser user;
  ProgramPlace place{user.root.path(), user.settingsFolder, "", {"PELORIN_GIF_LANGUAGE=en"}, false};
  // QT_QPA_PLATFORM is removed as well, because an inherited value such as offscreen would let the
  // program start without a display. The language is fixed to English so that the message texts
  // can be compared.
  ProgramRun run = runProgram({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                               "QT_QPA_PLATFORM", PELORIN_GUI_PATH},
                              place);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.errors, "no display")) << run.errors;
  EXPECT_TRUE(contains(run.errors, "DISPLAY is not set")) << run.errors;
  EXPECT_TRUE(contains(run.errors, "pelorin-gif-cli")) << run.errors;
}

// A double click on the empty list asks for pictures, as 添加图片 does.
TEST(ShellCommands, ADoubleClickOnAnEmptyListOpensTheAddDialog) {
  WindowFixture f;
  // An item view receives its mouse events on the viewport, so the click is sent there and not to
  // the view itself.
  QTest::mouseDClick(f.window->frameListView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                     QPoint(300, 40));
  ASSERT_EQ(f.dialogs.requests.size(), 1u);
  EXPECT_EQ(f.dialogs.requests[0].title, "选择图片 - 支持多选");
}
