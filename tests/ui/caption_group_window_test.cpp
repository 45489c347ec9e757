/*
 * Drives the caption controls with real mouse and key events and checks what they write into the
 * frames, the editor context and the hooks. Each test calls build first, which fills three frames,
 * creates the group and waits for an active window; select then plays the part of the frame list.
 * Captions start switched off, so tests that edit them click the check box before anything else.
 * Expected values are read from the record, not only from the controls, so that a control showing
 * the right thing without storing it is caught.
 */
#include "ui/caption_group_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "support/recording_services.h"
#include "support_gui/typing.h"

namespace {
// The fonts of a machine with the Linux equivalents of 黑体, 楷体 and 微软雅黑.
FontFileTable someFonts() {
  // Three files give the three entries of the font list; 黑体 is entry 0 and 微软雅黑 entry 2, which the
  // tests below pick by number.
  return buildFontFileTableFrom({"/fonts/wqy-zenhei.ttc", "/fonts/ukai.ttc", "/fonts/wqy-microhei.ttc"});
}

// Holds the record, the context built from it and the hook results. The hooks only count or store
// their calls, so a test can tell how often and with what value the group called out.
class CaptionGroupTest : public ::testing::Test {
protected:
  // The font table is a parameter because an empty one is a case of its own. ASSERT_TRUE leaves
  // only this function on failure, not the calling test.
  void build(const FontFileTable& table) {
    fonts = table;
    for (int i = 0; i < 3; ++i) {
      record.frames.append(makeFrameEntry("frame" + std::to_string(i) + ".png", 0.2f));
      // Position 4 is the entry shown as 中间下方 in the layout test.
      record.frames.at(i)->frameText->position = 4;
    }
    // A loopback address; the download test expects the page address to be built from it.
    record.settings.vendorUrl = "http://127.0.0.1:9";
    PanelHooks hooks;
    hooks.refreshSelectionControls = [this] { ++selectionRefreshes; };
    hooks.showCaptionMarkers = [this](bool on) { markers.push_back(on); };
    hooks.openWebPage = [this](const std::string& address) { pages.push_back(address); };
    group = new CaptionGroupWindow(&parent, 206, context, fonts, hooks);
    parent.resize(975, 445);
    parent.show();
    parent.activateWindow();
    // Key presses and hasFocus depend on an active window, so the tests must not go on before
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
  }
  // Sets the selection in the context first, then tells the group to show it, since showSelection
  // is given no rows. The first row becomes the focused one, or -1 when there is none.
  void select(std::vector<int> rows) {
    context.selection = {rows, rows.empty() ? -1 : rows.front()};
    group->showSelection();
  }
  // Clicks near the left end of the control, at about half of its 17 pixel height, rather than at
  // the centre, which is the default.
  void clickCheckBox() { QTest::mouseClick(group->checkBox(), Qt::LeftButton, {}, QPoint(6, 8)); }
  // Picks an entry of a closed drop-down list with the arrow keys.
  void pickWithKeys(QComboBox* list, int entry) {
    // One key press moves one entry, so the entries in between are chosen on the way and only the
    // final state is worth checking. At most one of the two loops runs. The entry must exist: the
    // arrow keys stop at the ends of the list, and the loop would never finish.
    list->setFocus();
    while (list->currentIndex() < entry) QTest::keyClick(list, Qt::Key_Down);
    while (list->currentIndex() > entry) QTest::keyClick(list, Qt::Key_Up);
  }
  // Reads the frame's stored text, not what a control shows.
  const FrameText& text(int row) { return *record.frames.at(row)->frameText; }

  RecordingServices recorder;
  StartupRecord record;
  EditorContext context{record};
  FontFileTable fonts;
  QWidget parent;
  CaptionGroupWindow* group = nullptr;
  int selectionRefreshes = 0;
  std::vector<bool> markers;
  std::vector<std::string> pages;
};
}  // namespace

TEST_F(CaptionGroupTest, ControlsStandWhereTheLayoutPutsThem) {
  build(someFonts());
  EXPECT_EQ(group->geometry(), QRect(1, 206, 972, 62));
  EXPECT_EQ(group->checkBox()->text(), "加文字");
  EXPECT_EQ(group->checkBox()->geometry(), QRect(9, 0, 58, 17));
  EXPECT_EQ(group->positionList()->geometry(), QRect(49, 24, 80, 21));
  EXPECT_EQ(group->textBox()->geometry(), QRect(179, 24, 326, 20));
  EXPECT_EQ(group->textBox()->maxLength(), 63);
  EXPECT_EQ(group->fontList()->geometry(), QRect(554, 24, 88, 21));
  EXPECT_EQ(group->fontSizeList()->geometry(), QRect(693, 24, 48, 21));
  EXPECT_EQ(group->colourList()->geometry(), QRect(793, 24, 83, 21));
  EXPECT_EQ(group->sample()->geometry(), QRect(889, 24, 70, 21));
  EXPECT_EQ(group->sample()->text(), "文字示例");
  EXPECT_EQ(group->positionList()->currentText(), "中间下方");
  EXPECT_EQ(group->positionList()->count(), 6);
  EXPECT_EQ(group->fontList()->count(), 3);
  EXPECT_EQ(group->fontList()->currentText(), "黑体");
  EXPECT_EQ(group->fontSizeList()->currentText(), "20");
  EXPECT_EQ(group->fontSizeList()->count(), 13);
  EXPECT_EQ(group->colourList()->currentText(), "白字描边");
  EXPECT_EQ(group->colourList()->count(), 12);
  QStringList labels;
  // The sample is a QLabel as well, so it is left out; the remaining captions are compared in the
  // order findChildren returns them.
  for (QLabel* label : group->findChildren<QLabel*>())
    if (label != group->sample()) labels << label->text();
  EXPECT_EQ(labels, (QStringList{"位置：", "文字：", "字体：", "字号：", "颜色："}));
  // Only the check box is usable until captions are on.
  EXPECT_TRUE(group->checkBox()->isEnabled());
  for (QWidget* control : std::initializer_list<QWidget*>{group->positionList(), group->textBox(),
                                                          group->fontList(), group->fontSizeList(),
                                                          group->colourList(), group->sample()})
    EXPECT_FALSE(control->isEnabled());
  // Colour entry 6 is 白字描边, the outlined white, which is why outlinedText is expected to be true
  // below.
  EXPECT_EQ(context.caption.colourIndex, 6);
  EXPECT_EQ(context.caption.fontName, "黑体");
  EXPECT_EQ(context.output().fontSize, 20);
  EXPECT_TRUE(context.output().outlinedText);
  EXPECT_EQ(group->sampleBackground(), QColor(Qt::white));
}

TEST_F(CaptionGroupTest, MissingFontsAskToDownloadAndLeaveCaptionsOff) {
  build(FontFileTable{});
  // Both answers are tried on the same group: two questions are expected but a single page, so No
  // must not have opened one.
  for (int answer : {ResultNo, ResultYes}) {
    recorder.answer = answer;
    clickCheckBox();
    EXPECT_FALSE(group->checkBox()->isChecked());
    EXPECT_FALSE(text(0).enabled);
  }
  ASSERT_EQ(recorder.messages().size(), 2u);
  MessageRequest question = recorder.messages()[0];
  EXPECT_EQ(question.text,
            "在您的电脑中没有找到必需的 [黑体] 和 [楷体] 字体，目前无法在gif动态图中添加文字。\n\n是否要下载该字体？");
  EXPECT_EQ(question.title, "注意");
  EXPECT_EQ(question.icon, MessageIcon::Question);
  EXPECT_EQ(question.buttons, MessageButtons::YesNo);
  EXPECT_EQ(pages, std::vector<std::string>{"http://127.0.0.1:9/font.asp"});
  // The marker hook must stay silent when switching on was refused.
  EXPECT_TRUE(markers.empty());
  EXPECT_FALSE(group->fontList()->isEnabled());
}

TEST_F(CaptionGroupTest, SwitchingCaptionsOnAndOff) {
  build(someFonts());
  clickCheckBox();
  ASSERT_TRUE(group->checkBox()->isChecked());
  // Switching on reaches all three frames although none is selected.
  for (int row = 0; row < 3; ++row) EXPECT_EQ(text(row).enabled, 1u);
  EXPECT_TRUE(context.caption.enabled);
  EXPECT_EQ(markers, std::vector<bool>{true});
  EXPECT_EQ(selectionRefreshes, 1);
  EXPECT_TRUE(group->fontList()->isEnabled());
  EXPECT_TRUE(group->colourList()->isEnabled());
  // Without a selection the position and the text stay closed.
  EXPECT_FALSE(group->positionList()->isEnabled());
  EXPECT_FALSE(group->textBox()->isEnabled());
  // White letters outlined in white are shown on grey.
  EXPECT_EQ(group->sampleLetterColour(), QColor(Qt::white));
  EXPECT_EQ(group->sampleBackground(), QColor(0x80, 0x80, 0x80));
  select({1});
  EXPECT_TRUE(group->positionList()->isEnabled());
  EXPECT_TRUE(group->textBox()->isEnabled());

  // Row 1 is still selected here, so the position list closes because captions are off and not for
  // lack of a selection.
  clickCheckBox();
  for (int row = 0; row < 3; ++row) EXPECT_EQ(text(row).enabled, 0u);
  EXPECT_EQ(markers, (std::vector<bool>{true, false}));
  EXPECT_FALSE(group->positionList()->isEnabled());
  EXPECT_FALSE(group->colourList()->isEnabled());
  EXPECT_EQ(group->sampleBackground(), QColor(Qt::white));
}

TEST_F(CaptionGroupTest, TypingDeleteAndSelectAllInTheCaptionBox) {
  build(someFonts());
  clickCheckBox();
  // Row 1 is left out on purpose: its caption must stay empty while rows 0 and 2 receive the
  // typing.
  select({0, 2});
  QLineEdit* box = group->textBox();
  QTest::mouseClick(box, Qt::LeftButton);
  box->setFocus();
  ASSERT_TRUE(box->hasFocus());
  QTest::keyClicks(box, "Hello");
  EXPECT_EQ(text(0).caption, "Hello");
  EXPECT_EQ(text(2).caption, "Hello");
  EXPECT_EQ(text(1).caption, "");

  // Delete removes the character after the cursor, and nothing else.
  QTest::keyClick(box, Qt::Key_Home);
  QTest::keyClick(box, Qt::Key_Delete);
  EXPECT_EQ(box->text(), "ello");
  EXPECT_EQ(text(0).caption, "ello");
  // Delete in the box must not also act as a command on the frames.
  EXPECT_EQ(record.frames.count(), 3);

  // Ctrl+A selects the box's text; typing replaces it.
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(box->selectedText(), "ello");
  typeText(box, "  你好 ");
  // The spaces around the typed text are dropped in the stored caption.
  EXPECT_EQ(text(2).caption, "你好");
  // Emptying the box empties the captions.
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_Delete);
  EXPECT_EQ(text(0).caption, "");

  // Showing a selection fills the box without editing any frame.
  record.frames.at(1)->frameText->caption = "second";
  select({1});
  EXPECT_EQ(box->text(), "second");
  // Row 0 has an empty caption and row 1 has "second"; differing captions show as an empty box,
  // and the next check proves that this did not erase row 1.
  select({0, 1});
  EXPECT_EQ(box->text(), "");
  EXPECT_EQ(text(1).caption, "second");
}

TEST_F(CaptionGroupTest, TypingWhileCaptionsAreOffChangesNoFrame) {
  build(someFonts());
  select({0});
  // Opened by hand, because the group keeps the box disabled while captions are off. The keys then
  // reach the box, and the frame must still stay unchanged.
  group->textBox()->setEnabled(true);
  group->textBox()->setFocus();
  QTest::keyClicks(group->textBox(), "x");
  EXPECT_EQ(text(0).caption, "");
}

TEST_F(CaptionGroupTest, PositionFontSizeAndColourChoices) {
  build(someFonts());
  clickCheckBox();
  select({1, 2});
  // Four Up presses lead from entry 4 to entry 0; the unselected row 0 keeps its 4.
  pickWithKeys(group->positionList(), 0);
  EXPECT_EQ(text(0).position, 4u);
  EXPECT_EQ(text(1).position, 0u);
  EXPECT_EQ(text(2).position, 0u);
  select({0, 1});
  EXPECT_EQ(group->positionList()->currentIndex(), -1);  // the positions differ

  pickWithKeys(group->fontList(), 2);
  // Unlike the position, the font goes to every frame: row 2 changes although only rows 0 and 1
  // are selected.
  for (int row = 0; row < 3; ++row) EXPECT_EQ(text(row).fontName, "微软雅黑");
  EXPECT_EQ(context.caption.fontName, "微软雅黑");
  // One selected frame shows its own font; the others keep theirs.
  record.frames.at(0)->frameText->fontName = "楷体";
  select({0});
  EXPECT_EQ(group->fontList()->currentText(), "楷体");
  // Selecting a single frame also moves the context's current font to that frame's font, without
  // writing to the others.
  EXPECT_EQ(context.caption.fontName, "楷体");
  EXPECT_EQ(text(1).fontName, "微软雅黑");

  // Entry 11 of the size list is 32; the size is kept in the output settings and not checked per
  // frame.
  pickWithKeys(group->fontSizeList(), 11);
  EXPECT_EQ(context.output().fontSize, 32);

  pickWithKeys(group->colourList(), 2);
  for (int row = 0; row < 3; ++row) {
    // Stored colours have blue in the high byte and red in the low one: 0x9D61FF is blue 9D, green
    // 61, red FF, which matches the QColor(0xFF, 0x61, 0x9D) of the sample below.
    EXPECT_EQ(text(row).fillColour, 0x9D61FFu);
    EXPECT_EQ(text(row).backColour, 0x000000u);
  }
  EXPECT_FALSE(context.output().outlinedText);
  EXPECT_EQ(context.caption.colourIndex, 2);
  EXPECT_EQ(group->sampleLetterColour(), QColor(0xFF, 0x61, 0x9D));
  EXPECT_EQ(group->sampleBackground(), QColor(Qt::black));
  pickWithKeys(group->colourList(), 9);
  EXPECT_TRUE(context.output().outlinedText);
  // In the same byte order this is blue FF, green 80, red 00.
  EXPECT_EQ(text(0).fillColour, 0xFF8000u);
}
