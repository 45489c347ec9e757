// Every window, dialog and menu walked as a person would read them: in
// English no visible text holds a Chinese character other than the data
// texts kept on purpose (font names, the Chinese language's own name); in
// Chinese the program's own texts are there unchanged.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/margin_dialog.h"
#include "common/translation.h"
#include "import/video_import_dialog.h"
#include "preview/preview_window.h"
#include "project/delay_dialog.h"
#include "recorder/recording_options_dialog.h"
#include "recorder/recording_save_dialog.h"
#include "render/custom_size_dialog.h"
#include "render/progress_dialog.h"
#include "support_gui/screenshots.h"
#include "support_gui/window_fixture.h"
#include "ui/info_window.h"
#include "ui/main_window.h"
#include "ui/recorder_command_qt.h"
#include "ui/settings_menu_window.h"

namespace {

// Only text is judged by the tests; where is a readable path that tells a failure message which
// widget the text came from.
struct Shown {
  std::string where;
  std::string text;
};

// Dropping empty texts here spares the callers a check and keeps the number of entries a count of
// real texts.
void add(std::vector<Shown>& out, const std::string& where, const QString& text) {
  if (!text.isEmpty()) out.push_back({where, text.toStdString()});
}

void walkMenu(QMenu* menu, const std::string& where, std::vector<Shown>& out) {
  add(out, where, menu->title());
  for (QAction* action : menu->actions()) {
    add(out, where + " > " + action->text().toStdString(), action->text());
    // QAction answers with its own text when no tooltip was set. Such a repeat is turned into an
    // empty string, which add() drops.
    add(out, where + " tooltip", action->toolTip() == action->text() ? QString() : action->toolTip());
    if (action->menu()) walkMenu(action->menu(), where + " > " + action->text().toStdString(), out);
  }
}

// The texts of a window and everything in it: titles, labels, buttons,
// tooltips, list entries, text fields and menus.
std::vector<Shown> walk(QWidget& window, const std::string& name) {
  std::vector<Shown> out;
  add(out, name + " title", window.windowTitle());
  // findChildren() searches all levels and includes hidden widgets, so nothing has to be opened
  // first. It leaves out the window itself, which is appended; that is also how a QMenu passed as
  // the window reaches walkMenu(). A submenu may be listed twice, once as a child and once through
  // its action.
  QList<QWidget*> widgets = window.findChildren<QWidget*>();
  widgets.push_back(&window);
  for (QWidget* widget : widgets) {
    const std::string where = name + "/" + widget->metaObject()->className();
    add(out, where + " tooltip", widget->toolTip());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(out, where, button->text());
    if (auto* label = qobject_cast<QLabel*>(widget)) add(out, where, label->text());
    if (auto* group = qobject_cast<QGroupBox*>(widget)) add(out, where, group->title());
    if (auto* field = qobject_cast<QLineEdit*>(widget)) add(out, where, field->placeholderText());
    if (auto* list = qobject_cast<QComboBox*>(widget))
      for (int i = 0; i < list->count(); ++i) add(out, where, list->itemText(i));
    if (auto* menu = qobject_cast<QMenu*>(widget)) walkMenu(menu, where, out);
  }
  return out;
}

std::set<std::string> dataTexts() {
  std::set<std::string> texts;
  // Beside the sources: the test data's folder is tests/data.
  const std::filesystem::path root = std::filesystem::path(PELORIN_TEST_DATA_DIR).parent_path().parent_path();
  std::ifstream file(root / "po" / "data_texts.txt");
  // Each line is one text, with blank lines and # lines skipped. Blank ones must stay out:
  // withoutDataTexts() would find an empty string at position 0 for ever and erase nothing. If the
  // file cannot be opened the set is empty, which the English test asserts against.
  for (std::string line; std::getline(file, line);)
    if (!line.empty() && line[0] != '#') texts.insert(line);
  return texts;
}

bool holdsChinese(const std::string& text) {
  // Three-byte UTF-8 sequences, decoded: CJK, their punctuation and the
  // full-width forms.
  for (size_t i = 0; i < text.size(); ++i) {
    // Plain char may be signed, and then bytes from 0x80 up would be negative and fail the
    // comparisons below.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Only a lead byte from 0xE0 to 0xEF with two more bytes after it starts a sequence worth
    // decoding; ASCII and continuation bytes fall through here.
    if (c < 0xE0 || c >= 0xF0 || i + 2 >= text.size()) continue;
    // The lead byte gives four bits and the other two give six each. For 中, bytes E4 B8 AD, that
    // is 0x4000 | 0xE00 | 0x2D = 0x4E2D, inside the first range. An ellipsis, E2 80 A6, gives
    // 0x2026 and is not counted.
    const unsigned point = (c & 0x0F) << 12 | (text[i + 1] & 0x3F) << 6 | (text[i + 2] & 0x3F);
    if ((point >= 0x2E80 && point <= 0x9FFF) || (point >= 0xFF00 && point <= 0xFFEF)) return true;
  }
  return false;
}

// Works on its own copy and erases each kept text wherever it occurs, so a label mixing kept and
// other text is still checked for the rest. With 中文 in the set, "中文 / English" becomes " /
// English".
std::string withoutDataTexts(std::string text, const std::set<std::string>& data) {
  for (const std::string& kept : data)
    for (size_t at; (at = text.find(kept)) != std::string::npos;) text.erase(at, kept.size());
  return text;
}

// The windows of the program, each made as the program makes it.
std::vector<Shown> walkEveryWindow(WindowFixture& f) {
  MainWindow& main = *f.window;
  std::vector<Shown> shown = walk(main, "main window");
  std::unique_ptr<QMenu> settings(buildSettingsMenu(main));
  for (const Shown& s : walk(*settings, "settings menu")) shown.push_back(s);
  // These are locals, destroyed on return while the main window is still alive in the caller's
  // fixture.
  MarginDialog margins(&main);
  DelayDialog delay(&main);
  CustomSizeDialog size(&main);
  // The callbacks return fixed numbers because only the dialog's texts are read here.
  VideoImportDialog import(&main, ImportTarget{[] { return 0; }, [](const std::string&, float) { return 1; }, {}});
  RecordingOptionsDialog recording(&main);
  RecordingSaveDialog save(&main, recorderHostFor(main));
  ProgressDialog progress(&main);
  PreviewWindow preview(&main);
  InfoWindow info(&main);
  const std::vector<std::pair<QWidget*, std::string>> windows = {
      {&margins, "margin dialog"}, {&delay, "delay dialog"},       {&size, "custom size dialog"},
      {&import, "video import"},   {&recording, "recording options"}, {&save, "recording save"},
      {&progress, "progress"},     {&preview, "preview"},          {&info, "info window"}};
  for (const auto& [window, name] : windows) {
    for (const Shown& s : walk(*window, name)) shown.push_back(s);
    // The language is part of the picture's name, to tell the English and Chinese runs apart.
    saveScreenshot(*window, std::string(catalogueName(currentLanguage())) + "-" + name);
  }
  return shown;
}

class LanguageWalkTest : public ::testing::Test {
protected:
  // The chosen language outlives a single window, so it is undone after each test, once the test
  // body's own fixture has been destroyed.
  void TearDown() override { unloadCatalogue(); }
};

TEST_F(LanguageWalkTest, EnglishWindowsShowNoChineseButDataTexts) {
  // The language is set before the fixture builds its window, since nothing here translates a
  // window again once it exists.
  useLanguage(Language::English, "/nonexistent");
  WindowFixture f;
  const std::set<std::string> data = dataTexts();
  ASSERT_FALSE(data.empty());
  const std::vector<Shown> shown = walkEveryWindow(f);
  // Guards the loop below, which would pass without checking anything if the walk found no texts.
  EXPECT_GT(shown.size(), 150u);
  for (const Shown& s : shown)
    EXPECT_FALSE(holdsChinese(withoutDataTexts(s.text, data))) << s.where << ": " << s.text;
  // The README's pictures of the main window (PELORIN_SCREENSHOT_DIR=docs).
  saveScreenshot(*f.window, "main-window-en");
}

TEST_F(LanguageWalkTest, ChineseWindowsShowTheProgramsOwnTexts) {
  useLanguage(Language::Chinese, "/nonexistent");
  WindowFixture f;
  const std::vector<Shown> shown = walkEveryWindow(f);
  // A set merges repeated texts, so count() is 1 or 0. It matches whole texts only: a label that
  // merely contains "添加图片" does not satisfy the check.
  std::set<std::string> texts;
  for (const Shown& s : shown) texts.insert(s.text);
  for (const char* text : {"添加图片", "移除图片", "生成动图", "生成视频", "软件设置", "动态图输出设置",
                           "加文字", "加图标", "生成gif动态图", "删除所有过渡动画", "选中图片延迟",
                           "gif背景填充色", "语言", "跟随系统", "中文", "English", "【加文字】边距设置",
                           "设置帧延迟", "自定义图片尺寸", "导入视频", "屏幕录制选项", "保存为 gif 动态图",
                           "处理进度", "信息 - F2", "无限次", "512色", "白字描边", "中间下方"})
    EXPECT_EQ(texts.count(text), 1u) << text;
  // "English" is missing from this list because the language menu shows it in Chinese too, as the
  // list above expects. "Add" fails only on a text that is exactly that word.
  for (const char* english : {"Add", "Make GIF", "GIF output", "Add text", "Language", "Forever"})
    EXPECT_EQ(texts.count(english), 0u) << english;
  saveScreenshot(*f.window, "main-window-zh");
}

}  // namespace
