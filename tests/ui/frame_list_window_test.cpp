// The status bar's frame count and animation length follow every change of
// the frame list, whichever road changed it.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <functional>
#include <gtest/gtest.h>

#include "common/command_ids.h"
#include "project/frame_delay.h"
#include "project/status_texts.h"
#include "recorder/recorder_host_qt.h"
#include "support/image_fixtures.h"
#include "support_gui/window_fixture.h"
#include "ui/caption_group_window.h"
#include "ui/frame_list_model_qt.h"
#include "ui/frame_list_view_qt.h"
#include "ui/job_commands_qt.h"
#include "ui/main_window.h"
#include "ui/output_group_window.h"
#include "ui/panels_window.h"
#include "ui/recorder_command_qt.h"

namespace {

class FrameListWindowTest : public ::testing::Test {
protected:
  void SetUp() override { startMagickForTests(); }

  // Both parts as the FrameList gives them, after `change`.
  void expectStatusAfter(const char* what, const std::function<void()>& change) {
    change();
    QApplication::processEvents();
    EXPECT_EQ(f.status(0), frameCountText(f.record.frames.count())) << what;
    EXPECT_EQ(f.status(2), animationLengthText(f.record.frames)) << what;
  }

  WindowFixture f;
};

}  // namespace

TEST_F(FrameListWindowTest, CountAndLengthFollowEveryRoadThatChangesTheList) {
  const std::string photo = makePhoto(f.folder, "photo.jpg", 160, 120);
  const std::string other = makePhoto(f.folder, "other.jpg", 160, 120);
  // 导入gif编辑器: the recording's frames come through the recorder's host.
  expectStatusAfter("recording import", [&] {
    RecorderHost& host = recorderHostFor(*f.window);
    for (int i = 0; i < 26; ++i) host.addFrame(i % 2 ? photo : other, 0.1f);
    host.framesAdded();
  });
  EXPECT_EQ(f.status(0), "26 张图片");
  EXPECT_NE(f.status(2), "动画长度: 00:00:00.0");

  const std::string before = f.status(2);
  expectStatusAfter("delay of one frame", [&] { setDelay(f.record.frames, 3, 2.5f); });
  EXPECT_NE(f.status(2), before);
  EXPECT_NE(f.status(2).find("00:00:04.9"), std::string::npos) << f.status(2);

  expectStatusAfter("removal", [&] {
    f.select({0, 1, 2});
    f.window->runCommand(cmd::RemoveImages);
  });
  EXPECT_EQ(f.status(0), "23 张图片");

  expectStatusAfter("transitions", [&] {
    f.select({0});
    f.window->runCommand(cmd::AddTransitions1 + 2);  // "加 3 帧"
  });
  EXPECT_EQ(f.status(0), "26 张图片");
  expectStatusAfter("transitions removed", [&] { f.window->runCommand(cmd::RemoveTransitions); });

  const std::string gif = f.folder + "/anim.gif";
  ASSERT_TRUE(runConvert("-size 40x30 -delay 70 xc:red xc:green xc:blue '" + gif + "'"));
  expectStatusAfter("gif import", [&] { importGifFile(*f.window, -1, gif); });
  EXPECT_EQ(f.status(0), "26 张图片");

  expectStatusAfter("everything removed", [&] { f.window->runCommand(cmd::RemoveAll); });
  EXPECT_EQ(f.status(2), "动画长度: 00:00:00.0");
}

// The list scrolls by whole columns: at its end the first thumbnail shown
// is whole, and so is every one after it.
TEST_F(FrameListWindowTest, ScrolledToTheEndTheFirstVisibleThumbnailIsWhole) {
  const std::string photo = makePhoto(f.folder, "photo.jpg", 160, 120);
  RecorderHost& host = recorderHostFor(*f.window);
  for (int i = 0; i < 25; ++i) host.addFrame(photo, 0.1f);
  host.framesAdded();
  FrameListView* list = f.window->frameListView();
  QApplication::processEvents();
  QScrollBar* bar = list->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  for (int value : {bar->maximum(), bar->singleStep() / 2 + 1, 3 * bar->singleStep() + 7}) {
    bar->setValue(value);
    QApplication::processEvents();
    const QRect shown = list->viewport()->rect();
    int visible = 0;
    for (int row = 0; row < f.window->frameListModel()->rowCount(); ++row) {
      const QRect icon = list->iconRect(f.window->frameListModel()->index(row));
      if (!icon.intersects(shown)) continue;
      ++visible;
      if (icon.right() < shown.right()) {  // only the last column may go past the right edge
        EXPECT_TRUE(shown.contains(icon)) << "row " << row << " at value " << value;
      }
      EXPECT_GE(icon.left(), shown.left()) << "row " << row << " at value " << value;
    }
    EXPECT_GE(visible, 10) << value;
  }
  // At the end the last frame is whole too.
  bar->setValue(bar->maximum());
  QApplication::processEvents();
  const int last = f.window->frameListModel()->rowCount() - 1;
  EXPECT_TRUE(list->viewport()->rect().contains(list->iconRect(f.window->frameListModel()->index(last))));
}

// The empty-list hint sits at (369, (H + 69) / 2) of the list.
TEST_F(FrameListWindowTest, EmptyListHintSitsWhereTheLayoutPutsIt) {
  auto* hint = f.window->findChild<QLabel*>("emptyListHint");
  ASSERT_NE(hint, nullptr);
  const int h = f.window->scrollBarHeight();
  EXPECT_EQ(hint->geometry(), QRect(369, (h + 69) / 2, 233, 42));
  EXPECT_TRUE(hint->isVisible());
}

// After an export the caption controls are those the selection gives: the
// window was disabled meanwhile, which does not turn captions off.
TEST_F(FrameListWindowTest, CaptionControlsFollowTheSelectionAfterAnExport) {
  std::vector<std::string> photos = {makePhoto(f.folder, "a.jpg", 160, 120),
                                     makePhoto(f.folder, "b.jpg", 160, 120)};
  f.addThroughDialog(photos, cmd::AddImages);
  f.record.settings.gifCompletedAlert = 0;
  CaptionGroupWindow* caption = captionGroup(*f.window);
  caption->checkBox()->click();
  f.select({0, 1});
  ASSERT_TRUE(caption->positionList()->isEnabled());
  f.dialogs.saveFileAnswers.push_back(f.folder + "/out");
  f.window->runCommand(cmd::ExportGif);
  QApplication::processEvents();
  ASSERT_TRUE(f.window->clientArea()->isEnabled());
  EXPECT_TRUE(caption->positionList()->isEnabled());
  EXPECT_TRUE(caption->textBox()->isEnabled());
  // And a selection refresh while the window is disabled keeps them.
  f.window->setEnabled(false);
  f.window->refreshSelectionControls();
  f.window->setEnabled(true);
  EXPECT_TRUE(caption->positionList()->isEnabled());
  EXPECT_TRUE(caption->textBox()->isEnabled());
  f.select({});
  EXPECT_FALSE(caption->positionList()->isEnabled());
}
