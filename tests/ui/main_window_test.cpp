// The main window driven as a person would: commands, the file dialog
// answered by the test, selection, keys; checked against the FrameList, the
// rows and the status bar.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include "common/command_ids.h"
#include "support_gui/window_fixture.h"
#include "ui/frame_list_model_qt.h"
#include "ui/frame_list_view_qt.h"
#include "ui/main_window.h"

namespace {
using Strings = std::vector<std::string>;

// Writes four JPEGs into the fixture's folder and keeps their paths. The widths differ, 160, 170,
// 180 and 190, so a size shown in the status bar tells which photo was described.
struct PhotoSet {
  explicit PhotoSet(WindowFixture& f) {
    for (int i = 0; i < 4; ++i) paths.push_back(makePhoto(f.folder, "p" + std::to_string(i) + ".jpg", 160 + i * 10, 120));
  }
  Strings paths;
};
}  // namespace

TEST(MainWindow, HasTheFixedClientSizeAndItsInitialTexts) {
  WindowFixture f;
  EXPECT_EQ(f.window->clientArea()->size(), QSize(975, 445));
  EXPECT_EQ(f.window->width(), 975);
  // The status bar lies outside the client area, so its height, which depends on the style, is
  // added to the fixed 445.
  EXPECT_EQ(f.window->height(), 445 + f.window->statusBar()->height());
  EXPECT_EQ(f.status(0), "0 张图片");
  EXPECT_EQ(f.status(1), "");
  EXPECT_EQ(f.status(2), "动画长度: 00:00:00.0");
  EXPECT_EQ(f.window->windowTitle().toStdString(), "Reravevodudedovod(V6.2)");
  EXPECT_TRUE(f.window->findChild<QLabel*>("emptyListHint")->isVisible());
  // Initial states of the toolbar.
  for (int id : {cmd::AddImages, cmd::ScreenRecorder, cmd::ImportFile, cmd::DesktopShortcut,
                 cmd::About, cmd::Guide, cmd::SettingsMenu})
    EXPECT_TRUE(f.window->action(id)->isEnabled()) << id;
  // Without a vendor server the site's button is not there at all.
  EXPECT_FALSE(f.window->action(cmd::HomePage)->isVisible());
  // These commands act on frames or on a selection, and an empty list has neither.
  for (int id : {cmd::RemoveImages, cmd::MoveLeft, cmd::MoveRight, cmd::Preview, cmd::ExportGif,
                 cmd::ExportMp4})
    EXPECT_FALSE(f.window->action(id)->isEnabled()) << id;
  struct Tip {
    int id;
    const char* text;
  } tips[] = {{cmd::MoveLeft, "快捷键: Ctrl + ←"},
              {cmd::MoveRight, "快捷键: Ctrl + →"},
              {cmd::ImportFile, "提取gif或视频文件中的动画帧"},
              {cmd::DesktopShortcut, "在桌面创建一个快捷启动方式"}};
  for (const Tip& tip : tips) EXPECT_EQ(f.window->action(tip.id)->toolTip().toStdString(), tip.text);
  EXPECT_EQ(f.window->action(cmd::AddImages)->text().toStdString(), "添加图片");
  // The list grows with the scroll bar, whose height the platform style decides, so the expected
  // height is worked out here instead of being fixed.
  EXPECT_EQ(f.window->frameListView()->geometry(),
            QRect(1, 62, 972, f.window->scrollBarHeight() + 111));
}

TEST(MainWindow, AddsChosenFilesInOrderWithTheirRowsAndStatus) {
  WindowFixture f;
  PhotoSet photos(f);
  f.addThroughDialog({photos.paths[0], photos.paths[1], photos.paths[2]}, cmd::AddImages);
  EXPECT_EQ(f.framePaths(), (Strings{photos.paths[0], photos.paths[1], photos.paths[2]}));
  EXPECT_EQ(f.rowLabels(), (Strings{"0.2秒", "0.2秒", "0.2秒"}));
  EXPECT_EQ(f.status(0), "3 张图片");
  // Three frames at 0.2 seconds make 0.600; an empty list shows a single zero after the point
  // instead of three digits.
  EXPECT_EQ(f.status(2), "动画长度: 00:00:00.600");
  EXPECT_FALSE(f.window->findChild<QLabel*>("emptyListHint")->isVisible());
  for (int id : {cmd::Preview, cmd::ExportGif, cmd::ExportMp4})
    EXPECT_TRUE(f.window->action(id)->isEnabled()) << id;
  // The dialog asked with the add command's title and started nowhere yet.
  ASSERT_EQ(f.dialogs.requests.size(), 1u);
  EXPECT_EQ(f.dialogs.requests[0].title, "选择图片 - 支持多选");
  EXPECT_EQ(f.record.settings.imageFolder, f.folder);
  // Every row shows its thumbnail.
  for (int row = 0; row < 3; ++row) {
    // A null pixmap would report 0 x 0, so the size also proves that a picture is there. The
    // photos are not square, yet the cell is 82 x 82.
    QPixmap icon = f.window->frameListModel()->index(row).data(Qt::DecorationRole).value<QPixmap>();
    EXPECT_EQ(icon.size(), QSize(82, 82)) << row;
  }
}

TEST(MainWindow, InsertPutsFilesBeforeTheFocusedRow) {
  WindowFixture f;
  PhotoSet photos(f);
  f.addThroughDialog({photos.paths[0], photos.paths[1]}, cmd::AddImages);
  f.select({1});
  f.addThroughDialog({photos.paths[2], photos.paths[3]}, cmd::MenuInsertImages);
  // Row 1 was focused, so the new files take rows 1 and 2 in the order chosen, and the photo that
  // was there moves to row 3.
  EXPECT_EQ(f.framePaths(),
            (Strings{photos.paths[0], photos.paths[2], photos.paths[3], photos.paths[1]}));
  EXPECT_EQ(f.rowLabels().size(), 4u);
}

TEST(MainWindow, SelectionDrivesToolbarAndStatusPartOne) {
  WindowFixture f;
  PhotoSet photos(f);
  f.addThroughDialog({photos.paths[0], photos.paths[1], photos.paths[2]}, cmd::AddImages);
  // A move is refused when the selection already touches that end: of three rows, {0, 1} cannot go
  // left and {1, 2} cannot go right. With nothing selected, all three commands are off.
  struct Case {
    std::vector<int> rows;
    bool remove, left, right;
  } cases[] = {
      {{}, false, false, false}, {{0}, true, false, true}, {{1}, true, true, true},
      {{2}, true, true, false},  {{0, 1}, true, false, true}, {{1, 2}, true, true, false},
  };
  for (const Case& c : cases) {
    f.select(c.rows);
    EXPECT_EQ(f.window->action(cmd::RemoveImages)->isEnabled(), c.remove) << c.rows.size();
    EXPECT_EQ(f.window->action(cmd::MoveLeft)->isEnabled(), c.left) << c.rows.size();
    EXPECT_EQ(f.window->action(cmd::MoveRight)->isEnabled(), c.right) << c.rows.size();
  }
  f.select({1});
  // Row 1 holds the second photo, 160 + 10 = 170 pixels wide. Just this part of the line is looked
  // for, so other details around it may change.
  EXPECT_NE(f.status(1).find("尺寸: 170 x 120, 类型: JPEG 图片"), std::string::npos) << f.status(1);
  f.select({0, 2});
  EXPECT_EQ(f.status(1), "选中了 2 张图片");
  f.select({});
  EXPECT_EQ(f.status(1), "");
}

TEST(MainWindow, MovesAndRemovesKeepRowsAndFramesInStep) {
  WindowFixture f;
  PhotoSet photos(f);
  const Strings& p = photos.paths;
  f.addThroughDialog(p, cmd::AddImages);
  f.select({1});
  f.window->runCommand(cmd::MoveRight);
  EXPECT_EQ(f.framePaths(), (Strings{p[0], p[2], p[1], p[3]}));
  // The selection travels with the moved frame, from row 1 to row 2. The two MoveLeft commands
  // below rely on this: they carry the same photo to row 1 and then to row 0.
  EXPECT_EQ(f.window->selection().selected, (std::vector<int>{2}));
  f.window->runCommand(cmd::MoveLeft);
  f.window->runCommand(cmd::MoveLeft);
  EXPECT_EQ(f.framePaths(), (Strings{p[1], p[0], p[2], p[3]}));
  f.select({0, 2});
  f.window->runCommand(cmd::RemoveImages);
  // Rows 0 and 2 hold p[1] and p[2] at this point, so p[0] and p[3] are left.
  EXPECT_EQ(f.framePaths(), (Strings{p[0], p[3]}));
  EXPECT_EQ(f.rowLabels().size(), 2u);
  EXPECT_EQ(f.status(0), "2 张图片");
  f.window->runCommand(cmd::RemoveAll);
  EXPECT_TRUE(f.record.frames.empty());
  EXPECT_EQ(f.window->frameListModel()->rowCount(), 0);
  EXPECT_EQ(f.status(0), "0 张图片");
  EXPECT_EQ(f.status(2), "动画长度: 00:00:00.0");
  EXPECT_TRUE(f.window->findChild<QLabel*>("emptyListHint")->isVisible());
  // After emptying, new rows get fresh thumbnails, not the old ones.
  f.addThroughDialog({p[3]}, cmd::AddImages);
  // Index 0 shows that thumbnail numbering restarts once the list has been emptied.
  EXPECT_EQ(f.record.frames.at(0)->thumbnailIndex, 0);
  EXPECT_EQ(f.window->frameListModel()->index(0).data(Qt::DecorationRole).value<QPixmap>().size(),
            QSize(82, 82));
}
