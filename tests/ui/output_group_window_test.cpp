/*
 * Tests the group that holds the GIF output settings, from size, loops and colours to the export
 * button and the optional size limit. A shared fixture owns the record, the context and a bare
 * parent; its build() prepares the record and then creates the group, so it has to run before a
 * test touches the fixture's controls. Choices are made with keys, popups or clicks, and the
 * results are read from the output settings, the recorded messages and status parts, and the
 * commands passed to the hook.
 */
#include "ui/output_group_window.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "common/command_ids.h"
#include "app/settings.h"
#include "support/recording_services.h"
#include "support/temp_environment.h"

namespace {
class OutputGroupTest : public ::testing::Test {
protected:
  // The preset list and background mode go in before the group exists, because its constructor
  // sets up the lists from the record. The two frames last 0.5 and 0.25 seconds, 0.75 in all.
  void build(int backgroundMode = 1) {
    record.sizePresetList = sizePresetList();
    applyBackgroundMode(record.output, backgroundMode);
    record.frames.append(makeFrameEntry("a.png", 0.5f));
    record.frames.append(makeFrameEntry("b.png", 0.25f));
    PanelHooks hooks;
    hooks.refreshSelectionControls = [this] { ++selectionRefreshes; };
    hooks.runCommand = [this](int id) { commands.push_back(id); };
    group = new OutputGroupWindow(&parent, 364, context, hooks);
    // Takes the place of the custom size dialog: counts the calls and returns customAnswer, read
    // at call time, so a test can change the answer between picks. An empty optional means
    // cancelled.
    group->askCustomSize = [this]() -> std::optional<QSize> {
      ++customAsked;
      return customAnswer;
    };
    parent.resize(975, 445);
    parent.show();
  }
  // Picks an entry of a closed drop-down list with the arrow keys.
  void pickWithKeys(QComboBox* list, int entry) {
    while (list->currentIndex() < entry) QTest::keyClick(list, Qt::Key_Down);
    while (list->currentIndex() > entry) QTest::keyClick(list, Qt::Key_Up);
  }
  // Opens the list and takes an entry from it, as with the mouse.
  void chooseFromPopup(QComboBox* list, int entry) {
    list->showPopup();
    QAbstractItemView* view = list->view();
    view->setCurrentIndex(list->model()->index(entry, 0));
    QTest::keyClick(view, Qt::Key_Return);
  }
  // "自定义...", which may not stay selected.
  void pickCustomEntry() { chooseFromPopup(group->sizeList(), group->sizeList()->count() - 1); }
  std::string lastStatus(int part) {
    std::string text = "(none)";
    // Later updates overwrite earlier ones, so the last text for the part wins; "(none)" tells a
    // part that was not written from one set to empty text.
    for (const auto& [p, t] : recorder.statusParts())
      if (p == part) text = t;
    return text;
  }

  RecordingServices recorder;
  StartupRecord record;
  // Built from record, so record has to be declared first. parent follows and therefore goes, with
  // the group it owns, before both.
  EditorContext context{record};
  QWidget parent;
  OutputGroupWindow* group = nullptr;
  int selectionRefreshes = 0;
  std::vector<int> commands;
  int customAsked = 0;
  std::optional<QSize> customAnswer;
};
}  // namespace

TEST_F(OutputGroupTest, ListsStandWhereTheLayoutPutsThem) {
  build();
  EXPECT_EQ(group->title(), "动态图输出设置");
  EXPECT_EQ(group->geometry(), QRect(1, 364, 972, 62));
  struct Place {
    QWidget* control;
    QRect rect;
  };
  for (const Place& place : {Place{group->sizeList(), {50, 24, 146, 21}}, Place{group->loopList(), {284, 24, 69, 21}},
                             Place{group->colourList(), {416, 24, 63, 21}}, Place{group->coloursHelp(), {482, 24, 20, 20}},
                             Place{group->uniformityList(), {588, 24, 58, 21}},
                             Place{group->uniformityHelp(), {649, 24, 20, 20}},
                             Place{group->ditherList(), {766, 24, 58, 21}},
                             Place{group->exportButton(), {847, 23, 114, 23}}})
    EXPECT_EQ(place.control->geometry(), place.rect);
  EXPECT_EQ(group->sizeList()->count(), 15);
  EXPECT_EQ(group->sizeList()->currentText(), "以第1张图片尺寸为准");
  EXPECT_EQ(group->sizeList()->itemText(14), "自定义...");
  EXPECT_EQ(group->loopList()->currentText(), "无限次");
  EXPECT_EQ(group->loopList()->itemText(9), "   9次");
  EXPECT_EQ(group->colourList()->currentText(), "256色");
  EXPECT_EQ(group->uniformityList()->currentText(), "");
  EXPECT_EQ(group->uniformityList()->count(), 11);
  EXPECT_EQ(group->ditherList()->currentText(), "  无");
  EXPECT_EQ(group->ditherList()->count(), 14);
  EXPECT_EQ(group->exportButton()->text(), "生成gif动态图");
  QStringList labels;
  for (QLabel* label : group->findChildren<QLabel*>()) labels << label->text();
  EXPECT_EQ(labels, (QStringList{"尺寸：", "循环播放：", "颜色：", "色彩均匀：", "透明度仿色："}));
  EXPECT_TRUE(context.output().sizeFromFirstFrame);
  EXPECT_EQ(context.output().colourListIndex, 3);
  // A white background: no transparency dithering.
  EXPECT_FALSE(group->ditherList()->isEnabled());
}

TEST_F(OutputGroupTest, DitherListFollowsTheBackground) {
  for (int mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    StartupRecord fresh;
    EditorContext freshContext(fresh);
    fresh.sizePresetList = sizePresetList();
    applyBackgroundMode(fresh.output, mode);
    // No parent and no hooks: the constructor has to set the dither list from the mode by itself.
    // Modes 0 and 3 enable it, 1 and 2 do not.
    OutputGroupWindow made(nullptr, 364, freshContext, {});
    EXPECT_EQ(made.ditherList()->isEnabled(), mode == 0 || mode == 3);
    EXPECT_EQ(fresh.output.backgroundMode, mode);
  }
}

TEST_F(OutputGroupTest, ListChoicesWriteTheOutputSettings) {
  // Mode 0 keeps the dither list enabled. In mode 1 it would ignore the keys, and pickWithKeys
  // would loop without end.
  build(0);
  pickWithKeys(group->loopList(), 3);
  EXPECT_EQ(context.output().loopIndex, 3);
  pickWithKeys(group->colourList(), 12);
  EXPECT_EQ(context.output().colourListIndex, 12);
  pickWithKeys(group->uniformityList(), 5);
  EXPECT_EQ(context.output().uniformityIndex, 5);
  pickWithKeys(group->ditherList(), 7);
  EXPECT_EQ(context.output().ditherLevel, 93.0f);
  pickWithKeys(group->ditherList(), 0);
  EXPECT_EQ(context.output().ditherLevel, 0.0f);
  pickWithKeys(group->sizeList(), 8);
  EXPECT_EQ(context.output().width, 640);
  EXPECT_EQ(context.output().height, 360);
  EXPECT_FALSE(context.output().sizeFromFirstFrame);
  EXPECT_EQ(context.lastSizeEntry, 8);
  EXPECT_EQ(lastStatus(2), "动画长度: 00:00:00.750");
  EXPECT_GT(selectionRefreshes, 0);
  pickWithKeys(group->sizeList(), 0);
  EXPECT_TRUE(context.output().sizeFromFirstFrame);
  EXPECT_EQ(context.output().width, 400);
  EXPECT_EQ(customAsked, 0);
}

TEST_F(OutputGroupTest, CustomSizesAreAddedFoundOrCancelled) {
  build();
  pickWithKeys(group->sizeList(), 3);
  // Cancelled: the last accepted entry again.
  pickCustomEntry();
  EXPECT_EQ(customAsked, 1);
  EXPECT_EQ(group->sizeList()->currentIndex(), 3);
  EXPECT_EQ(context.output().width, 400);

  customAnswer = QSize(300, 300);
  pickCustomEntry();
  // A new size goes in just before the custom entry: it takes index 14 and pushes that entry to
  // 15, for 16 in all.
  EXPECT_EQ(group->sizeList()->count(), 16);
  EXPECT_EQ(group->sizeList()->currentText(), "300x300");
  EXPECT_EQ(group->sizeList()->currentIndex(), 14);
  EXPECT_EQ(group->sizeList()->itemText(15), "自定义...");
  EXPECT_EQ(record.sizePresetList.back(), "300x300");
  EXPECT_EQ(context.output().width, 300);
  EXPECT_EQ(context.output().height, 300);

  customAnswer = QSize(640, 360);
  pickCustomEntry();
  EXPECT_EQ(group->sizeList()->currentText(), " 16:9 ( 640 x 360)");
  // 640 x 360 is already entry 8, so that entry is selected and nothing is added.
  EXPECT_EQ(group->sizeList()->count(), 16);
  EXPECT_EQ(context.lastSizeEntry, 8);

  // The added entry reads its size back when chosen again.
  pickWithKeys(group->sizeList(), 14);
  EXPECT_EQ(context.output().width, 300);
  // One cancelled pick and two answered ones make three; choosing the added entry did not ask
  // again.
  EXPECT_EQ(customAsked, 3);
}

TEST_F(OutputGroupTest, HelpButtonsAndTheExportButton) {
  build();
  QTest::mouseClick(group->coloursHelp(), Qt::LeftButton);
  QTest::mouseClick(group->uniformityHelp(), Qt::LeftButton);
  ASSERT_EQ(recorder.messages().size(), 2u);
  EXPECT_EQ(recorder.messages()[0].text, output_help::Colours);
  EXPECT_EQ(recorder.messages()[0].title, "提示");
  EXPECT_EQ(recorder.messages()[0].icon, MessageIcon::Information);
  // rfind with position 0 matches at the very start or not at all, so this checks how the text
  // begins.
  EXPECT_EQ(recorder.messages()[1].text.rfind("提示：[色彩均匀]选项仅在动态图色彩较丰富的情况下使用。", 0), 0u);
  QTest::mouseClick(group->exportButton(), Qt::LeftButton);
  EXPECT_EQ(commands, std::vector<int>{cmd::ExportGifButton});
}

namespace {
// "不超过 … MB" sits on the group's top line, clear of every control of the
// row, and the store keeps what the user set.
class OutputSizeTargetTest : public OutputGroupTest {
protected:
  IsolatedUser user;
};
}  // namespace

TEST_F(OutputSizeTargetTest, SitsOnTheTopLineAndIsRemembered) {
  build();
  QCheckBox* on = group->maxSizeCheck();
  QDoubleSpinBox* field = group->maxSizeField();
  EXPECT_EQ(on->text(), "不超过");
  EXPECT_EQ(field->suffix(), " MB");
  EXPECT_FALSE(on->isChecked());
  EXPECT_FALSE(field->isEnabled());
  // Both corners are mapped into the group's coordinates, so the result holds even for controls
  // nested in another widget. The rectangle covers the check box and the field as one block.
  const QRect target(on->mapTo(group, QPoint(0, 0)), field->mapTo(group, QPoint(field->width(), field->height())));
  // The row's highest control starts at y = 23, so a bottom of 22 or less leaves the row clear.
  EXPECT_LE(target.bottom(), 22);
  for (QWidget* control : {static_cast<QWidget*>(group->exportButton()), static_cast<QWidget*>(group->ditherList())})
    EXPECT_FALSE(target.intersects(control->geometry()));
  EXPECT_FALSE(target.intersects(group->captionRect()));

  on->click();
  EXPECT_TRUE(field->isEnabled());
  field->setValue(8.5);
  // setValue() does not emit editingFinished, so the signal is raised by hand, as leaving the
  // field would do.
  emit field->editingFinished();
  EXPECT_EQ(context.settings().gifMaxSizeOn, 1);
  // A megabyte counts as 1,000,000 bytes here: 8.5 * 1,000,000 = 8,500,000.
  EXPECT_EQ(gifMaxSizeBytes(context.settings()), 8500000);
  OutputSettings output;
  // Loading into fresh objects shows that the values reached the store and not just the context.
  Settings stored;
  loadSettings(stored, output);
  EXPECT_EQ(stored.gifMaxSizeOn, 1);
  EXPECT_EQ(stored.gifMaxSizeText, "8.5");
}
