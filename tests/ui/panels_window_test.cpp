// The main window's settings groups, delay menus and settings menu driven as
// a person would, checked against the FrameList, the rows, the status bar
// and the registry file.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <sys/stat.h>
#include <QTest>
#include <gtest/gtest.h>

#include "app/settings_menu.h"
#include "common/command_ids.h"
#include "common/text.h"
#include "platform/file_helpers.h"
#include "project/delay_dialog.h"
#include "render/custom_size_dialog.h"
#include "support/image_fixtures.h"
#include "support/temp_environment.h"
#include "support_gui/modal_driver.h"
#include "support_gui/screenshots.h"
#include "support_gui/typing.h"
#include "support_gui/window_fixture.h"
#include "ui/caption_group_window.h"
#include "ui/delay_menu_window.h"
#include "ui/frame_list_model_qt.h"
#include "ui/frame_list_view_qt.h"
#include "ui/logo_group_window.h"
#include "ui/main_window.h"
#include "ui/output_group_window.h"
#include "ui/panels_window.h"
#include "ui/settings_menu_window.h"

namespace {
using Strings = std::vector<std::string>;

// A window with four photographs in its list.
struct PanelsFixture : WindowFixture {
  // The photos are 320, 360, 400 and 440 pixels wide and come in at 0.2 seconds, so the animation
  // starts out 0.8 seconds long.
  PanelsFixture() {
    for (int i = 0; i < 4; ++i)
      photos.push_back(makePhoto(folder, "photo" + std::to_string(i) + ".jpg", 320 + 40 * i, 240));
    addThroughDialog(photos, cmd::AddImages);
    // A widget reports hasFocus() as true only in the active window, and the tests send keys and
    // check focus, so the window has to be active first.
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  CaptionGroupWindow& caption() { return *captionGroup(*window); }
  OutputGroupWindow& output() { return *outputGroup(*window); }
  // The reference points into the frame at this row, so it should not be kept across a command
  // that removes frames.
  FrameText& text(int row) { return *record.frames.at(row)->frameText; }
  std::vector<double> delays() {
    std::vector<double> result;
    for (const auto& entry : record.frames) result.push_back(entry->delay);
    return result;
  }
  // A right click on the list: its pop-up menu opens at once.
  QMenu* openListMenu() {
    // A scroll area receives its context menu events on the viewport. sendEvent() returns after
    // delivery and the list menu does not block, so it is already the active popup on the next
    // line and the caller can drive it from outside.
    QWidget* viewport = window->frameListView()->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(500, 100), viewport->mapToGlobal(QPoint(500, 100)));
    QApplication::sendEvent(viewport, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    EXPECT_EQ(menu, window->frameListMenu());
    return menu;
  }
  // "软件设置" as a click on the toolbar button; the menu is chosen from.
  void useSettingsMenu(const Strings& path) {
    // The handler is set before the command because the menu opens and closes inside runCommand().
    // The path is captured by value since the handler is called later.
    whenMenuShows([path](QMenu* menu) { chooseMenuPath(menu, path); });
    window->runCommand(cmd::SettingsMenu);
  }
  // Returns the line itself when the registry file holds it and a marked copy when not, so a
  // failed EXPECT_EQ prints which line was missing.
  std::string stored(const std::string& line) {
    return registryText().find(line) != std::string::npos ? line : "(missing) " + line;
  }

  Strings photos;
};

// Rounds an expected delay to float precision before it is compared in a vector of doubles. 0.5 is
// exact in both, while 0.1 would change slightly.
float asFloat(double value) { return static_cast<float>(value); }

// A landscape photograph: sky with clouds, a hill line and a grassy field,
// different for each seed.
std::string makeLandscape(const std::string& folder, int seed, const char* sky, const char* field) {
  std::string path = folder + "/landscape" + std::to_string(seed) + ".jpg";
  // Height of the hill curve's control point: seed 1 gives 152 and seed 5 gives 200, so the
  // outline differs from picture to picture.
  int hill = 140 + seed * 12;
  // Layers, bottom to top: a sky gradient, plasma clouds screened over it, a field over the lowest
  // 140 of the 320 rows, and a hill band near the seam at y = 180. The doubled percent signs
  // become single ones in format(), and the given seed makes the random parts repeatable.
  runConvert(format("-seed %d -size 480x320 gradient:'%s-#dcecfb' "
                    "\\( -size 480x320 plasma:fractal -colorspace gray -blur 0x6 -level 55%%,100%% \\) "
                    "-compose screen -composite "
                    "\\( -size 480x140 plasma:fractal -colorspace gray -blur 0x1 +level-colors '#1d4219,%s' \\) "
                    "-gravity south -compose over -composite "
                    "\\( -size 480x320 xc:none -fill '#274d1f' "
                    "-draw \"path 'M 0,190 Q 120,%d 240,185 T 480,180 L 480,200 L 0,200 Z'\" \\) "
                    "-compose over -composite -attenuate 0.2 +noise Gaussian -quality 88 '%s'",
                    seed, sky, field, hill, path.c_str()));
  return path;
}
}  // namespace

TEST(PanelsWindow, GroupsSitUnderTheListAtTheirPlaces) {
  PanelsFixture f;
  int h = f.window->scrollBarHeight();
  // The list ends at y = 62 + h + 111 = h + 173. Below it the groups follow at a step of 79: their
  // height of 62 and a gap of 17.
  EXPECT_EQ(f.caption().geometry(), QRect(1, h + 189, 972, 62));
  EXPECT_EQ(logoGroup(*f.window)->geometry(), QRect(1, h + 268, 972, 62));
  EXPECT_EQ(f.output().geometry(), QRect(1, h + 347, 972, 62));
  EXPECT_EQ(f.window->control(cmd::CaptionText), f.caption().textBox());
  EXPECT_EQ(f.window->control(cmd::ExportGifButton), static_cast<QWidget*>(f.output().exportButton()));
  // The export button follows the frame count.
  EXPECT_TRUE(f.output().exportButton()->isEnabled());
  f.window->runCommand(cmd::RemoveAll);
  EXPECT_FALSE(f.output().exportButton()->isEnabled());
}

TEST(PanelsWindow, CaptionsOnTextAndSettingsReachFramesAndRows) {
  PanelsFixture f;
  FrameListModel* model = f.window->frameListModel();
  QTest::mouseClick(f.caption().checkBox(), Qt::LeftButton, {}, QPoint(6, 8));
  ASSERT_TRUE(f.caption().checkBox()->isChecked());
  for (int row = 0; row < 4; ++row) EXPECT_EQ(f.text(row).enabled, 1u);

  f.select({1, 2});
  QLineEdit* box = f.caption().textBox();
  ASSERT_TRUE(box->isEnabled());
  QTest::mouseClick(box, Qt::LeftButton);
  ASSERT_TRUE(box->hasFocus());
  typeText(box, "春天来了");
  // Typing writes to both selected frames, and row 0, which is not selected, stays empty.
  EXPECT_EQ(f.text(1).caption, "春天来了");
  EXPECT_EQ(f.text(2).caption, "春天来了");
  EXPECT_EQ(f.text(0).caption, "");
  EXPECT_TRUE(model->index(1).data(FrameListModel::CaptionShownRole).toBool());
  EXPECT_FALSE(model->index(0).data(FrameListModel::CaptionShownRole).toBool());

  // Ctrl+A selects the box's text, not the frames; Delete edits the text and
  // removes no image.
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(box->selectedText(), "春天来了");
  EXPECT_EQ(f.window->selection().selected, (std::vector<int>{1, 2}));
  // End drops the text selection, and Left puts the cursor before the last character, so Delete
  // takes just that one. Had the window taken the key as its own remove command, the frame count
  // below would have fallen from 4 to 2.
  QTest::keyClick(box, Qt::Key_End);
  QTest::keyClick(box, Qt::Key_Left);
  QTest::keyClick(box, Qt::Key_Delete);
  EXPECT_EQ(f.text(1).caption, "春天来");
  EXPECT_EQ(f.record.frames.count(), 4);
  EXPECT_EQ(f.status(0), "4 张图片");

  // Ctrl+A on one of the group's lists selects every frame.
  QComboBox* colours = f.caption().colourList();
  // The same shortcut goes two ways depending on the focus: the text box keeps it, while the
  // drop-down list lets it through to the window.
  colours->setFocus();
  ASSERT_TRUE(colours->hasFocus());
  QTest::keyClick(colours, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(f.window->selection().selected, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(f.status(1), "选中了 4 张图片");

  // The lists: position for the selection, font and colour for every frame.
  f.select({3});
  QComboBox* position = f.caption().positionList();
  position->setFocus();
  QTest::keyClick(position, Qt::Key_Up);
  // One step up from position 4, the value row 2 still has, gives 3, and it goes to the selected
  // row alone.
  EXPECT_EQ(f.text(3).position, 3u);
  EXPECT_EQ(f.text(2).position, 4u);
  EXPECT_EQ(model->index(3).data(FrameListModel::CaptionPositionRole).toInt(), 3);
  colours->setFocus();
  QTest::keyClick(colours, Qt::Key_Up);
  // Colour ignores the selection: row 3 alone is selected, yet all four frames change.
  for (int row = 0; row < 4; ++row) EXPECT_EQ(f.text(row).fillColour, 0x008000u) << row;  // 绿色
  EXPECT_FALSE(f.record.output.outlinedText);
  // The font list depends on the machine. With fewer than two fonts a Down key could not change
  // anything, so the step is skipped.
  if (f.caption().fontList()->count() > 1) {
    QComboBox* fonts = f.caption().fontList();
    fonts->setFocus();
    QTest::keyClick(fonts, Qt::Key_Down);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(f.text(row).fontName, fonts->currentText().toStdString());
  }

  // The arrangement entries of the list menu move every caption.
  chooseMenuPath(f.openListMenu(), {"文字全部排列到左侧上方 ↖"});
  for (int row = 0; row < 4; ++row) EXPECT_EQ(f.text(row).position, 0u);
  // The position list has to follow the menu, or it would show a value that the frames no longer
  // have.
  EXPECT_EQ(position->currentIndex(), 0);

  // Frames added later take the group's settings.
  f.addThroughDialog({f.photos[0]}, cmd::AddImages);
  EXPECT_EQ(f.text(4).enabled, 1u);
  EXPECT_EQ(f.text(4).fillColour, 0x008000u);

  QTest::mouseClick(f.caption().checkBox(), Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_FALSE(model->index(1).data(FrameListModel::CaptionShownRole).toBool());
  // Switching captions off hides them but leaves the stored text in place.
  EXPECT_EQ(f.text(1).caption, "春天来");
}

TEST(PanelsWindow, MissingFontsQuestionIsAnsweredAndCaptionsStayOff) {
  // A fontconfig that knows no fonts at all.
  TempFolder fontless;
  // The configuration names a cache directory but no font directory, so fontconfig finds nothing
  // to list.
  writeText(fontless / "fonts.conf", "<?xml version=\"1.0\"?><fontconfig><cachedir>" + fontless.path() +
                                         "</cachedir></fontconfig>");
  ScopedEnvironment environment;
  // The variables have to be set before the fixture creates the window, which fills the font list.
  // The scoped object is declared earlier than the fixture and therefore outlives it.
  environment.set("FONTCONFIG_FILE", fontless / "fonts.conf");
  // The browser writes down the address it is given.
  writeText(fontless / "browser", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.opened\"\n");
  // The script is started as a program, so it needs the execute bit. It writes its argument,
  // without a newline, to a file named after itself with .opened added.
  chmod((fontless / "browser").c_str(), 0700);
  environment.set("PELORIN_GIF_BROWSER", fontless / "browser");
  PanelsFixture f;
  f.record.settings.vendorUrl = "http://127.0.0.1:9";
  EXPECT_EQ(f.caption().fontList()->count(), 0);
  // Both answers leave the box unchecked, so the second click is again an attempt to switch
  // captions on and asks the question once more.
  for (int answer : {ResultNo, ResultYes}) {
    f.answer = answer;
    QTest::mouseClick(f.caption().checkBox(), Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_FALSE(f.caption().checkBox()->isChecked());
    EXPECT_EQ(f.text(0).enabled, 0u);
    EXPECT_FALSE(f.caption().colourList()->isEnabled());
  }
  ASSERT_EQ(f.messages.size(), 2u);
  EXPECT_EQ(f.messages[0].title, "注意");
  EXPECT_EQ(f.messages[0].icon, MessageIcon::Question);
  EXPECT_EQ(f.messages[0].buttons, MessageButtons::YesNo);
  EXPECT_NE(f.messages[0].text.find("[黑体] 和 [楷体]"), std::string::npos);
  // Only the "Yes" opened the vendor's font page.
  std::string opened = fontless / "browser.opened";
  // The browser is a process of its own, so its file may come late: up to 200 waits of 10 ms,
  // about two seconds.
  for (int wait = 0; wait < 200 && !fileExists(opened); ++wait) QTest::qWait(10);
  EXPECT_EQ(readText(opened), "http://127.0.0.1:9/font.asp");
}

TEST(PanelsWindow, DelaysThroughEachScopeOfTheListMenu) {
  PanelsFixture f;
  f.record.frames.at(1)->isTransition = 1;  // one transition frame
  f.select({0, 2});
  chooseMenuPath(f.openListMenu(), {"选中图片延迟", "1.0秒"});
  EXPECT_EQ(f.rowLabels(), (Strings{"1秒", "0.2秒", "1秒", "0.2秒"}));
  // 1 + 0.2 + 1 + 0.2 = 2.4 seconds.
  EXPECT_EQ(f.status(2), "动画长度: 00:00:02.400");

  chooseMenuPath(f.openListMenu(), {"全部图片延迟", "调整", "+0.50秒"});
  EXPECT_EQ(f.rowLabels(), (Strings{"1.5秒", "0.7秒", "1.5秒", "0.7秒"}));

  chooseMenuPath(f.openListMenu(), {"过渡图片延迟", "5.0秒"});
  EXPECT_EQ(f.rowLabels(), (Strings{"1.5秒", "5秒", "1.5秒", "0.7秒"}));

  chooseMenuPath(f.openListMenu(), {"非过渡图片延迟", "调整", "-1.00秒"});
  // 0.7 - 1.00 would be negative, so row 3 stops at 0; row 1 is the transition frame and keeps its
  // 5 seconds.
  EXPECT_EQ(f.rowLabels(), (Strings{"0.5秒", "5秒", "0.5秒", "0秒"}));
  EXPECT_EQ(f.delays(), (std::vector<double>{asFloat(0.5), 5.0, asFloat(0.5), 0.0}));
  EXPECT_EQ(f.status(2), "动画长度: 00:00:06.000");

  // "其它..." with the dialog: a refused text first, then a value.
  whenModalShows([](QWidget* modal) {
    auto* dialog = qobject_cast<DelayDialog*>(modal);
    ASSERT_TRUE(dialog);
    // 61 lies above the limit of 60: a message is shown and the dialog stays open. The field is
    // cleared because the next keys would otherwise be added to the refused text.
    QTest::keyClicks(dialog->edit(), "61");
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    dialog->edit()->clear();
    QTest::keyClicks(dialog->edit(), "2.25");
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
  });
  chooseMenuPath(f.openListMenu(), {"全部图片延迟", "其它..."});
  EXPECT_EQ(f.rowLabels(), (Strings{"2.25秒", "2.25秒", "2.25秒", "2.25秒"}));
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(f.messages[0].text, "要求 0.00 和 60.00 之间的数");
  EXPECT_EQ(f.status(2), "动画长度: 00:00:09.000");

  // Cancelling the dialog changes nothing.
  whenModalShows([](QWidget* modal) { qobject_cast<DelayDialog*>(modal)->cancelButton()->click(); });
  chooseMenuPath(f.openListMenu(), {"选中图片延迟", "其它..."});
  EXPECT_EQ(f.rowLabels(), (Strings{"2.25秒", "2.25秒", "2.25秒", "2.25秒"}));
}

TEST(PanelsWindow, QuickDelayMenuOnTheLabelOfTheOnlySelectedRow) {
  PanelsFixture f;
  f.select({2});
  FrameListView* list = f.window->frameListView();
  QModelIndex row = f.window->frameListModel()->index(2);
  QRect item = list->visualRect(row);
  QRect icon = list->iconRect(row);
  // The label lies under the icon in the item's rectangle. The point is halfway between the two
  // bottom edges, one pixel lower, and centred across.
  QPoint label(item.center().x(), (icon.bottom() + item.bottom()) / 2 + 1);
  ASSERT_FALSE(icon.contains(label));

  std::string lastLine;
  // The handler runs inside the mouseClick() below, so lastLine is set by the time the click
  // returns. The menu's last line shows the row's present delay.
  whenMenuShows([&](QMenu* menu) {
    EXPECT_EQ(menu, quickDelayMenu(*f.window));
    lastLine = menu->actions().back()->text().toStdString();
    EXPECT_EQ(menu->actions().size(), 13);  // nine values, "其它...", the shown delay, two separators
    chooseMenuPath(menu, {"0.5秒"});
  });
  // Another control has the focus before the click.
  QLineEdit* otherControl = f.window->findChild<QLineEdit*>();
  ASSERT_TRUE(otherControl);
  // Focus starts elsewhere so that the later check proves the click moved it to the list.
  otherControl->setFocus();
  ASSERT_NE(f.window->focusWidget(), list);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, label);
  EXPECT_EQ(lastLine, "0.2秒");
  EXPECT_EQ(f.rowLabels(), (Strings{"0.2秒", "0.2秒", "0.5秒", "0.2秒"}));
  // The list is the window's focus widget. Whether the window is active
  // again after the menu closed is the platform's business: on a busy
  // machine the offscreen platform sometimes leaves no window active.
  EXPECT_EQ(f.window->focusWidget(), list);

  // The last line follows the frame and does nothing when chosen.
  whenMenuShows([&](QMenu* menu) {
    lastLine = menu->actions().back()->text().toStdString();
    chooseMenuPath(menu, {"0.5秒"});
  });
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, label);
  EXPECT_EQ(lastLine, "0.5秒");
  // Running the shown-delay command directly has to leave the rows as they are, just like choosing
  // that last line.
  f.window->runCommand(cmd::QuickDelayShown);
  EXPECT_EQ(f.rowLabels(), (Strings{"0.2秒", "0.2秒", "0.5秒", "0.2秒"}));

  // A click on the picture opens no menu.
  bool opened = false;
  // The timer is started before the click so that it can still close a menu that opens and holds
  // up the test. The 400 ms wait below lets it fire before the locals it captured by reference are
  // read or go away.
  QTimer::singleShot(300, [&] {
    if (auto* menu = QApplication::activePopupWidget()) {
      opened = true;
      menu->close();
    }
  });
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, icon.center());
  QTest::qWait(400);
  EXPECT_FALSE(opened);
}

TEST(PanelsWindow, OutputPanelChoices) {
  PanelsFixture f;
  OutputGroupWindow& output = f.output();
  output.sizeList()->setFocus();
  for (int i = 0; i < 8; ++i) QTest::keyClick(output.sizeList(), Qt::Key_Down);
  EXPECT_EQ(output.sizeList()->currentText(), " 16:9 ( 640 x 360)");
  EXPECT_EQ(f.record.output.width, 640);
  EXPECT_EQ(f.record.output.height, 360);
  // Four frames at 0.2 seconds; a change of size does not affect the length.
  EXPECT_EQ(f.status(2), "动画长度: 00:00:00.800");
  output.loopList()->setFocus();
  QTest::keyClick(output.loopList(), Qt::Key_Down);
  EXPECT_EQ(f.record.output.loopIndex, 1);
  output.colourList()->setFocus();
  QTest::keyClick(output.colourList(), Qt::Key_Down);
  EXPECT_EQ(f.record.output.colourListIndex, 4);
  output.uniformityList()->setFocus();
  QTest::keyClick(output.uniformityList(), Qt::Key_Down);
  EXPECT_EQ(f.record.output.uniformityIndex, 1);
  // "自定义...": the custom size dialog, cancelled and then confirmed.
  output.sizeList()->setFocus();
  for (int i = 0; i < 5; ++i) QTest::keyClick(output.sizeList(), Qt::Key_Down);
  // Entry 13 is the last one before the custom entry, so one more Down lands on that entry and
  // opens the dialog.
  EXPECT_EQ(output.sizeList()->currentIndex(), 13);
  whenModalShows([](QWidget* modal) {
    auto* dialog = qobject_cast<CustomSizeDialog*>(modal);
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  });
  QTest::keyClick(output.sizeList(), Qt::Key_Down);
  // Cancelling returns to entry 13 and its width of 750, which also lets the next Down open the
  // dialog again.
  EXPECT_EQ(output.sizeList()->currentIndex(), 13);
  EXPECT_EQ(f.record.output.width, 750);
  whenModalShows([](QWidget* modal) {
    auto* dialog = qobject_cast<CustomSizeDialog*>(modal);
    ASSERT_TRUE(dialog);
    // The lock has to be off so that the height typed second does not depend on the width typed
    // first.
    if (dialog->lockBox()->isChecked()) QTest::mouseClick(dialog->lockBox(), Qt::LeftButton, {}, QPoint(6, 8));
    QTest::keyClicks(dialog->widthField(), "300");
    QTest::keyClicks(dialog->heightField(), "200");
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
  });
  QTest::keyClick(output.sizeList(), Qt::Key_Down);
  EXPECT_EQ(output.sizeList()->currentText(), "300x200");
  EXPECT_EQ(output.sizeList()->currentIndex(), 14);
  EXPECT_EQ(output.sizeList()->itemText(15), "自定义...");
  EXPECT_EQ(f.record.output.width, 300);
  EXPECT_EQ(f.record.output.height, 200);
  EXPECT_EQ(f.record.sizePresetList.back(), "300x200");
}

TEST(PanelsWindow, EverySettingsMenuEntry) {
  PanelsFixture f;
  struct Case {
    Strings path;
    const char* storedLine;
  };
  // The order matters. The alert entries are toggles: choosing the gif one first stores 0 and
  // choosing it again stores 1, with the mp4 one switched off once in between. The last delay
  // chosen, 0.1 seconds, is the one checked after the loop and given to the new frame.
  for (const Case& c : {Case{{"gif背景填充色", "黑色"}, "\"gif_bg_fill_color\"=dword:00000002"},
                        Case{{"gif背景填充色", "透明"}, "\"gif_bg_fill_color\"=dword:00000000"},
                        Case{{"gif背景填充色", "白色"}, "\"gif_bg_fill_color\"=dword:00000001"},
                        Case{{"gif默认帧延迟", "0.3秒"}, "\"gif_default_frame_delay\"=\"0.3\""},
                        Case{{"gif默认帧延迟", "0.1秒"}, "\"gif_default_frame_delay\"=\"0.1\""},
                        Case{{"生成gif的默认文件名", "当前时间"}, "\"gif_default_file_name\"=dword:00000001"},
                        Case{{"生成gif的默认文件名", "第一张图片的文件名"}, "\"gif_default_file_name\"=dword:00000002"},
                        Case{{"生成gif的默认文件名", "空白"}, "\"gif_default_file_name\"=dword:00000000"},
                        Case{{"mp4视频画质级别", "Baseline - 基本画质"}, "\"h264_profile\"=dword:00000000"},
                        Case{{"mp4视频画质级别", "Main - 主流画质"}, "\"h264_profile\"=dword:00000001"},
                        Case{{"mp4视频画质级别", "High - 高级画质"}, "\"h264_profile\"=dword:00000002"},
                        Case{{"制作完成后提示", "gif制作完成后弹出提示框"}, "\"gif_completed_alert\"=dword:00000000"},
                        Case{{"制作完成后提示", "mp4制作完成后弹出提示框"}, "\"mp4_completed_alert\"=dword:00000000"},
                        Case{{"制作完成后提示", "gif制作完成后弹出提示框"}, "\"gif_completed_alert\"=dword:00000001"},
                        Case{{"关闭窗口时", "窗口隐藏到系统托盘中"}, "\"click_close_button_status\"=dword:00000001"},
                        Case{{"关闭窗口时", "退出程序"}, "\"click_close_button_status\"=dword:00000000"}}) {
    f.useSettingsMenu(c.path);
    EXPECT_EQ(f.stored(c.storedLine), c.storedLine) << c.path.back();
  }
  EXPECT_TRUE(f.messages.empty());
  EXPECT_EQ(f.record.settings.defaultFrameDelay, 0.1f);
  EXPECT_EQ(f.record.settings.gifCompletedAlert, 1);
  EXPECT_EQ(f.record.settings.mp4CompletedAlert, 0);

  // New frames take the default delay once the list holds no ordinary frame.
  f.window->runCommand(cmd::RemoveAll);
  f.addThroughDialog({f.photos[0]}, cmd::AddImages);
  EXPECT_EQ(f.rowLabels(), Strings{"0.1秒"});
}

TEST(PanelsWindow, SettingsMenuCheckMarksFillModesAndTheDelayDialog) {
  PanelsFixture f;
  QComboBox* dither = f.output().ditherList();
  // The fill is white at the start, and dithering belongs to the transparent modes.
  EXPECT_FALSE(dither->isEnabled());
  f.useSettingsMenu({"gif背景填充色", "透明 - 强制去重影"});
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(f.messages[0].text.rfind("当制作的gif动态图在显示时出现[重影]的情况下", 0), 0u);
  EXPECT_EQ(f.messages[0].icon, MessageIcon::Warning);
  EXPECT_TRUE(dither->isEnabled());
  EXPECT_EQ(f.record.output.backgroundColour, "none");
  // Choosing the active mode again still shows the warning, hence two messages.
  f.useSettingsMenu({"gif背景填充色", "透明 - 强制去重影"});
  EXPECT_EQ(f.messages.size(), 2u);
  f.useSettingsMenu({"gif背景填充色", "黑色"});
  EXPECT_FALSE(dither->isEnabled());

  // "其它..." stores the value with two decimals; the menu then shows it checked.
  whenModalShows([](QWidget* modal) {
    QTest::keyClicks(qobject_cast<DelayDialog*>(modal)->edit(), "0.35");
    QTest::keyClick(qobject_cast<DelayDialog*>(modal)->edit(), Qt::Key_Return);
  });
  f.useSettingsMenu({"gif默认帧延迟", "其它..."});
  EXPECT_EQ(f.stored("\"gif_default_frame_delay\"=\"0.35\""), "\"gif_default_frame_delay\"=\"0.35\"");
  EXPECT_FLOAT_EQ(f.record.settings.defaultFrameDelay, 0.35f);

  std::vector<std::pair<std::string, bool>> delayEntries;
  std::vector<std::string> checkedFills;
  Strings closeEntries;
  whenMenuShows([&](QMenu* menu) {
    for (QAction* entry : menuEntry(menu, "关闭窗口时")->menu()->actions())
      if (!entry->isSeparator()) closeEntries.push_back(entry->text().toStdString() + (entry->isEnabled() ? "" : " (off)"));
    for (QAction* entry : menuEntry(menu, "gif默认帧延迟")->menu()->actions())
      if (!entry->isSeparator()) delayEntries.emplace_back(entry->text().toStdString(), entry->isChecked());
    for (QAction* entry : menuEntry(menu, "gif背景填充色")->menu()->actions())
      if (entry->isChecked()) checkedFills.push_back(entry->text().toStdString());
    // Choosing an entry closes the menu, which runCommand() waits for. Picking the value already
    // stored leaves the setting at 0.35.
    chooseMenuPath(menu, {"gif默认帧延迟", "0.35秒"});
  });
  f.window->runCommand(cmd::SettingsMenu);
  // A default outside the three fixed values gets its own entry before "其它...", and it alone
  // carries the check mark.
  EXPECT_EQ(delayEntries, (std::vector<std::pair<std::string, bool>>{
                              {"0.1秒", false}, {"0.2秒", false}, {"0.3秒", false}, {"0.35秒", true}, {"其它...", false}}));
  EXPECT_EQ(checkedFills, Strings{"黑色"});
  // Without a system tray (as here) the menu says that closing exits.
  Strings expectedClose = {"退出程序", "窗口隐藏到系统托盘中"};
  if (!QSystemTrayIcon::isSystemTrayAvailable()) expectedClose.push_back(std::string(NoTrayNote) + " (off)");
  EXPECT_EQ(closeEntries, expectedClose);
  EXPECT_FLOAT_EQ(f.record.settings.defaultFrameDelay, 0.35f);
}

TEST(PanelsWindow, Screenshot) {
  PanelsFixture f;
  f.window->runCommand(cmd::RemoveAll);
  // Sky and field colour for each landscape, passed on with seeds 1 to 5.
  const char* skies[][2] = {{"#2f6fbf", "#94c45c"}, {"#e07b39", "#b5a642"}, {"#4a8fd4", "#7fb24a"},
                            {"#6c5fa8", "#a8c070"}, {"#1f5fa0", "#c2d66b"}};
  std::vector<std::string> landscapes;
  for (int i = 0; i < 5; ++i) landscapes.push_back(makeLandscape(f.folder, i + 1, skies[i][0], skies[i][1]));
  f.addThroughDialog(landscapes, cmd::AddImages);
  ASSERT_EQ(f.record.frames.count(), 5);
  QTest::mouseClick(f.caption().checkBox(), Qt::LeftButton, {}, QPoint(6, 8));
  f.select({0});
  QTest::mouseClick(f.caption().textBox(), Qt::LeftButton);
  typeText(f.caption().textBox(), "春天的花园");
  f.select({2});
  QTest::mouseClick(f.caption().textBox(), Qt::LeftButton);
  typeText(f.caption().textBox(), "你好");
  // Paints the typed captions and handles waiting events first, so the picture does not show an
  // earlier state.
  f.window->repaint();
  QApplication::processEvents();
  saveScreenshot(*f.window, "main_window_panels");
  EXPECT_TRUE(f.caption().checkBox()->isChecked());

  // The menus and the delay dialog as they open.
  bool shown = false;
  whenMenuShows([&](QMenu* menu) {
    saveScreenshot(*menu, "settings_menu");
    // Making the entry active and pressing Right opens the submenu as the keyboard would. Both
    // menus are closed at the end, since runCommand() returns after the menu has gone.
    menu->setActiveAction(menuEntry(menu, "gif默认帧延迟"));
    QTest::keyClick(menu, Qt::Key_Right);
    QMenu* delays = menuEntry(menu, "gif默认帧延迟")->menu();
    QApplication::processEvents();
    saveScreenshot(*delays, "settings_menu_default_delay");
    shown = delays->isVisible();
    delays->close();
    menu->close();
  });
  f.window->runCommand(cmd::SettingsMenu);
  EXPECT_TRUE(shown);
  QMenu* list = f.openListMenu();
  // This menu opened without blocking, so no handler is needed and it is driven from here.
  list->setActiveAction(menuEntry(list, "全部图片延迟"));
  QTest::keyClick(list, Qt::Key_Right);
  QMenu* delays = menuEntry(list, "全部图片延迟")->menu();
  QApplication::processEvents();
  EXPECT_TRUE(delays->isVisible());
  saveScreenshot(*delays, "delay_menu");
  list->close();
  whenModalShows([](QWidget* modal) {
    QTest::keyClicks(qobject_cast<DelayDialog*>(modal)->edit(), "1.5");
    saveScreenshot(*modal, "delay_dialog");
    qobject_cast<DelayDialog*>(modal)->cancelButton()->click();
  });
  // Returns once the handler set above has typed, taken the picture and cancelled; the result is
  // not used.
  askDelay(f.window.get());
}
