/*
 * Checks the settings menu from both ends: the lines built from the current settings, and what a
 * chosen command does to them. Most tests run a command by its id, then look at the settings in
 * memory, at the registry file read afresh from disk, and at the messages the recorder caught. The
 * helpers flatten the menu tree into plain lists of ids and texts, so that a whole menu is
 * compared at once, order included. The fixture gives each test its own user, settings and output.
 */
#include "app/settings_menu.h"

#include <gtest/gtest.h>

#include "app/language.h"
#include "common/command_ids.h"
#include "platform/registry.h"
#include "platform/registry_file.h"
#include "support/recording_services.h"
#include "support/temp_environment.h"

namespace {
using Line = SettingsMenuLine;

// Looks at the top level only and returns null when no submenu has the title. The pointer leads
// into the caller's vector, which must outlive it.
const Line* submenuOf(const std::vector<Line>& lines, const std::string& title) {
  for (const Line& line : lines)
    if (line.kind == Line::Kind::Submenu && line.text == title) return &line;
  return nullptr;
}

// The ids carrying a check mark, in menu order.
std::vector<int> checkedIds(const std::vector<Line>& lines) {
  std::vector<int> ids;
  for (const Line& line : lines) {
    if (line.checked) ids.push_back(line.id);
    // A line's own id goes before those of its submenu, so the result follows the menu from top to
    // bottom.
    for (int id : checkedIds(line.lines)) ids.push_back(id);
  }
  return ids;
}

std::vector<std::string> textsOf(const Line& submenu) {
  std::vector<std::string> texts;
  for (const Line& line : submenu.lines)
    texts.push_back(line.kind == Line::Kind::Separator ? "-" : line.text);
  return texts;
}

// Parses the file again on every call, so a value found here has really been written and is not
// just held in memory. Empty when the name is not stored.
std::optional<RegistryValue> storedValue(const char* name) {
  return findRegistryValue(parseRegistryText(readText(registryFilePath())), SettingsKey, name);
}

class SettingsMenuTest : public ::testing::Test {
protected:
  // Declared first, so that the isolated user is in place before the other members are built and
  // goes away after them.
  IsolatedUser user;
  RecordingServices recorder;
  Settings settings;
  OutputSettings output;
};
}  // namespace

TEST_F(SettingsMenuTest, DefaultsShowTheirCheckMarksInMenuOrder) {
  // Only the background is chosen here; the other check marks expected below come from the
  // settings as constructed.
  applyBackgroundMode(output, 1);
  std::vector<Line> lines = settingsMenuLines(settings, output, true);
  std::vector<std::string> top;
  for (const Line& line : lines) top.push_back(line.kind == Line::Kind::Separator ? "-" : line.text);
  EXPECT_EQ(top, (std::vector<std::string>{"gif背景填充色", "gif默认帧延迟", "生成gif的默认文件名", "-",
                                           "【加文字】边距设置", "-", "mp4视频画质级别", "-",
                                           "制作完成后提示", "-", "关闭窗口时", "-", "语言"}));
  EXPECT_EQ(textsOf(*submenuOf(lines, "gif背景填充色")),
            (std::vector<std::string>{"白色", "黑色", "透明", "透明 - 强制去重影"}));
  EXPECT_EQ(textsOf(*submenuOf(lines, "gif默认帧延迟")),
            (std::vector<std::string>{"0.1秒", "0.2秒", "0.3秒", "-", "其它..."}));
  EXPECT_EQ(textsOf(*submenuOf(lines, "mp4视频画质级别")),
            (std::vector<std::string>{"High - 高级画质", "Main - 主流画质", "Baseline - 基本画质"}));
  EXPECT_EQ(checkedIds(lines),
            (std::vector<int>{cmd::FillWhite, cmd::DefaultDelay02, cmd::FileNameBlank, cmd::ProfileHigh,
                              cmd::GifCompletedAlert, cmd::Mp4CompletedAlert, cmd::CloseExits,
                              cmd::LanguageSystem}));
}

TEST_F(SettingsMenuTest, CheckMarksFollowOddStoredValues) {
  struct Case {
    int fill, fileName, profile, close;
    std::vector<int> expected;
  };
  // The third case holds numbers outside the menu: fill 9 counts as transparent, file name 5 as
  // blank and profile 5 as High. For the close button 0 means exit, while 1 and 7 both mean hiding
  // to the tray.
  for (const Case& c : {Case{0, 1, 0, 1, {cmd::FillTransparent, cmd::FileNameTime, cmd::ProfileBaseline, cmd::CloseHidesToTray}},
                        Case{3, 2, 1, 7, {cmd::FillTransparentForced, cmd::FileNameFirstImage, cmd::ProfileMain, cmd::CloseHidesToTray}},
                        Case{9, 5, 5, 0, {cmd::FillTransparent, cmd::FileNameBlank, cmd::ProfileHigh, cmd::CloseExits}}}) {
    output.backgroundMode = c.fill;
    settings.defaultFileNameMode = c.fileName;
    settings.h264Profile = c.profile;
    settings.closeButtonAction = c.close;
    // With both alerts off their entries lose the mark, which is why no alert id is expected.
    settings.gifCompletedAlert = 0;
    settings.mp4CompletedAlert = 0;
    settings.defaultFrameDelay = 0.1f;
    std::vector<int> expected = c.expected;
    // The delay submenu comes second, so its id goes between the fill and the file name: the first
    // case becomes FillTransparent, DefaultDelay01, FileNameTime and so on. The language submenu
    // is last, hence the push_back.
    expected.insert(expected.begin() + 1, cmd::DefaultDelay01);
    expected.push_back(cmd::LanguageSystem);
    EXPECT_EQ(checkedIds(settingsMenuLines(settings, output, true)), expected) << c.fill;
  }
}

// Each language under its own name; a choice is stored, marked and said to
// take effect at the next start.
TEST_F(SettingsMenuTest, LanguageChoiceIsStoredForTheNextStart) {
  const std::vector<Line> lines = settingsMenuLines(settings, output, true);
  const Line* languages = submenuOf(lines, "语言");
  ASSERT_TRUE(languages);
  EXPECT_EQ(textsOf(*languages), (std::vector<std::string>{"跟随系统", "中文", "English"}));
  const struct {
    int command;
    LanguageChoice stored;
  } cases[] = {{cmd::LanguageEnglish, LanguageChoice::English},
               {cmd::LanguageChinese, LanguageChoice::Chinese},
               {cmd::LanguageSystem, LanguageChoice::System}};
  // The system choice comes last, after Chinese was stored, so this also shows that going back to
  // it writes a value rather than removing the entry.
  for (const auto& c : cases) {
    EXPECT_EQ(runSettingsMenuCommand(c.command, settings, output), SettingsMenuFollowUp::None);
    EXPECT_EQ(storedLanguageChoice(), c.stored) << c.command;
    ASSERT_TRUE(storedValue("language"));
    EXPECT_EQ(recorder.messageTexts().back(), "语言将在下次启动软件时生效。");
    // The menu is rebuilt because the lines above still show the marks from before the command.
    // The temporary vector lives until the end of the whole expression, long enough for the
    // pointer into it.
    EXPECT_EQ(checkedIds(submenuOf(settingsMenuLines(settings, output, true), "语言")->lines),
              std::vector<int>{c.command});
  }
  EXPECT_EQ(recorder.messageTexts().size(), 3u);
}

TEST_F(SettingsMenuTest, AnotherDefaultDelayGetsItsOwnCheckedEntry) {
  // 0.35 matches none of the three preset delays, so the menu gains a fourth entry before the
  // separator.
  setDefaultFrameDelay(settings, 0.35f);
  EXPECT_FLOAT_EQ(settings.defaultFrameDelay, 0.35f);
  ASSERT_TRUE(storedValue("gif_default_frame_delay"));
  EXPECT_EQ(storedValue("gif_default_frame_delay")->text, "0.35");
  std::vector<Line> lines = settingsMenuLines(settings, output, true);
  const Line* delays = submenuOf(lines, "gif默认帧延迟");
  EXPECT_EQ(textsOf(*delays), (std::vector<std::string>{"0.1秒", "0.2秒", "0.3秒", "0.35秒", "-", "其它..."}));
  EXPECT_EQ(checkedIds(delays->lines), std::vector<int>{cmd::DefaultDelayCustom});
  // Choosing the shown value changes nothing.
  std::string before = readText(registryFilePath());
  // Compares the whole file, so that a change to any other stored value would show as well.
  EXPECT_EQ(runSettingsMenuCommand(cmd::DefaultDelayCustom, settings, output), SettingsMenuFollowUp::None);
  EXPECT_EQ(readText(registryFilePath()), before);
  EXPECT_FLOAT_EQ(settings.defaultFrameDelay, 0.35f);
  // 60 is stored with two decimals too.
  setDefaultFrameDelay(settings, 60);
  EXPECT_EQ(storedValue("gif_default_frame_delay")->text, "60.00");
}

TEST_F(SettingsMenuTest, EachCommandWritesItsValueAtOnce) {
  struct Case {
    int id;
    const char* name;
    uint32_t stored;
  };
  // The two alerts start at opposite values, so one toggle is seen turning off and the other
  // turning on.
  settings.gifCompletedAlert = 1;
  settings.mp4CompletedAlert = 0;
  // The order matters for the checks after the loop: the last command of each group leaves its
  // value behind, such as transparent for the fill, exit for the close button and High for the
  // profile.
  for (const Case& c : {Case{cmd::FillBlack, "gif_bg_fill_color", 2}, Case{cmd::FillWhite, "gif_bg_fill_color", 1},
                        Case{cmd::FillTransparent, "gif_bg_fill_color", 0},
                        Case{cmd::FileNameTime, "gif_default_file_name", 1},
                        Case{cmd::FileNameFirstImage, "gif_default_file_name", 2},
                        Case{cmd::FileNameBlank, "gif_default_file_name", 0},
                        Case{cmd::GifCompletedAlert, "gif_completed_alert", 0},
                        Case{cmd::Mp4CompletedAlert, "mp4_completed_alert", 1},
                        Case{cmd::CloseHidesToTray, "click_close_button_status", 1},
                        Case{cmd::CloseExits, "click_close_button_status", 0},
                        Case{cmd::ProfileBaseline, "h264_profile", 0}, Case{cmd::ProfileMain, "h264_profile", 1},
                        Case{cmd::ProfileHigh, "h264_profile", 2}}) {
    runSettingsMenuCommand(c.id, settings, output);
    std::optional<RegistryValue> value = storedValue(c.name);
    ASSERT_TRUE(value) << c.id;
    EXPECT_EQ(value->type, RegistryValueType::Dword) << c.id;
    EXPECT_EQ(value->dword, c.stored) << c.id;
  }
  EXPECT_EQ(settings.gifCompletedAlert, 0);
  EXPECT_EQ(settings.mp4CompletedAlert, 1);
  EXPECT_EQ(settings.h264Profile, 2);
  EXPECT_EQ(settings.closeButtonAction, 0);
  EXPECT_EQ(output.backgroundColour, "none");
  // A toggle turns back.
  runSettingsMenuCommand(cmd::GifCompletedAlert, settings, output);
  EXPECT_EQ(storedValue("gif_completed_alert")->dword, 1u);
  // The forced transparent fill is left out of the cases above because it shows a warning, which
  // would break this check.
  EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(SettingsMenuTest, FillModesSetTheColourAndTheDitherList) {
  struct Case {
    int id;
    int mode;
    const char* colour;
    bool dither;
  };
  for (const Case& c : {Case{cmd::FillWhite, 1, "#ffffff", false}, Case{cmd::FillBlack, 2, "#000000", false},
                        Case{cmd::FillTransparent, 0, "none", true},
                        Case{cmd::FillTransparentForced, 3, "none", true}}) {
    // The follow-up is expected on every change of fill, even from white to black or from
    // transparent to forced, where the dither flag stays as it was.
    EXPECT_EQ(runSettingsMenuCommand(c.id, settings, output), SettingsMenuFollowUp::DitherListChanged);
    EXPECT_EQ(output.backgroundMode, c.mode);
    EXPECT_EQ(output.backgroundColour, c.colour);
    EXPECT_EQ(output.transparencyDitherActive, c.dither);
  }
}

TEST_F(SettingsMenuTest, ForcedDeghostingWarnsEveryTime) {
  // The second run chooses a mode that is already set, and the warning must come again all the
  // same.
  for (int i = 0; i < 2; ++i) runSettingsMenuCommand(cmd::FillTransparentForced, settings, output);
  ASSERT_EQ(recorder.messages().size(), 2u);
  const MessageRequest warning = recorder.messages()[1];
  EXPECT_EQ(warning.text, ForcedDeghostWarning);
  EXPECT_EQ(warning.title, "提示");
  EXPECT_EQ(warning.icon, MessageIcon::Warning);
  EXPECT_EQ(storedValue("gif_bg_fill_color")->dword, 3u);
}

TEST_F(SettingsMenuTest, PresetDelaysAreStoredAsShortTexts) {
  struct Case {
    int id;
    float delay;
    const char* text;
  };
  // 0.2 is also the default, so it comes last: by then the delay is 0.3 and the command has
  // something to change.
  for (const Case& c : {Case{cmd::DefaultDelay01, 0.1f, "0.1"}, Case{cmd::DefaultDelay03, 0.3f, "0.3"},
                        Case{cmd::DefaultDelay02, 0.2f, "0.2"}}) {
    runSettingsMenuCommand(c.id, settings, output);
    EXPECT_EQ(settings.defaultFrameDelay, c.delay);
    EXPECT_EQ(storedValue("gif_default_frame_delay")->text, c.text);
    EXPECT_EQ(storedValue("gif_default_frame_delay")->type, RegistryValueType::String);
  }
}

TEST_F(SettingsMenuTest, DialogEntriesAreLeftToTheWindow) {
  EXPECT_EQ(runSettingsMenuCommand(cmd::DefaultDelayOther, settings, output),
            SettingsMenuFollowUp::AskDefaultDelay);
  EXPECT_EQ(runSettingsMenuCommand(cmd::CaptionMargins, settings, output), SettingsMenuFollowUp::MarginDialog);
  // Choosing the entry only asks the window for a dialog. Nothing may be stored before a delay has
  // been given.
  EXPECT_FALSE(storedValue("gif_default_frame_delay"));
}

TEST_F(SettingsMenuTest, WithoutATrayTheCloseMenuSaysClosingExits) {
  // The stored choice is to hide, which cannot be done without a tray. The mark still stays on it
  // below, and only the added note tells the user that closing exits.
  settings.closeButtonAction = 1;
  // Both menus are kept in named vectors because the submenu pointers lead into them.
  std::vector<Line> trayLines = settingsMenuLines(settings, output, true);
  const Line* withTray = submenuOf(trayLines, "关闭窗口时");
  EXPECT_EQ(textsOf(*withTray), (std::vector<std::string>{"退出程序", "窗口隐藏到系统托盘中"}));
  std::vector<Line> noTrayLines = settingsMenuLines(settings, output, false);
  const Line* noTray = submenuOf(noTrayLines, "关闭窗口时");
  EXPECT_EQ(textsOf(*noTray), (std::vector<std::string>{"退出程序", "窗口隐藏到系统托盘中", "-", NoTrayNote}));
  EXPECT_EQ(noTray->lines.back().kind, Line::Kind::Note);
  EXPECT_EQ(checkedIds(noTray->lines), std::vector<int>{cmd::CloseHidesToTray});
}
