// Files reaching the frame list through the window: dropped files, and bad
// input through the dialog and the drop (unreadable, mislabelled, folders,
// too many, deleted after adding). Nothing already in the list is lost.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <filesystem>

#include <gtest/gtest.h>

#include "common/command_ids.h"
#include "support/image_fixtures.h"
#include "support_gui/window_fixture.h"
#include "ui/frame_list_model_qt.h"
#include "ui/info_window.h"
#include "ui/main_window.h"

namespace {
using Strings = std::vector<std::string>;

void drop(MainWindow& window, const Strings& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& path : paths) urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
  data.setUrls(urls);
  // What a drag from a file manager delivers: enter, then the drop.
  QDragEnterEvent enter(QPoint(400, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  QDropEvent event(QPointF(400, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &event);
  QApplication::processEvents();
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}
}  // namespace

TEST(FrameInput, DroppedImagesAreAppendedInDropOrderAndOtherFilesSkipped) {
  WindowFixture f;
  std::string a = makePhoto(f.folder, "a.jpg", 100, 80);
  std::string b = makePhoto(f.folder, "b.JPEG", 90, 80);
  std::string text = f.folder + "/notes.txt";
  writeText(text, "not a picture");
  std::string sub = f.folder + "/album";
  makeFolder(sub);
  drop(*f.window, {a, text, sub, b});
  EXPECT_EQ(f.framePaths(), (Strings{a, b}));
  EXPECT_EQ(f.status(0), "2 张图片");
  // Skipped files give no message and no notice.
  EXPECT_TRUE(f.messages.empty());
  EXPECT_EQ(f.infoText(), "");
}

TEST(FrameInput, ASingleDroppedStillGifIsAnImageAndAnAnimatedOneIsImported) {
  WindowFixture f;
  std::string still = f.folder + "/still.gif";
  ASSERT_TRUE(runConvert("-size 40x30 xc:red '" + still + "'"));
  std::string moving = f.folder + "/moving.gif";
  ASSERT_TRUE(runConvert("-delay 10 -size 40x30 xc:red xc:blue xc:green '" + moving + "'"));
  drop(*f.window, {still});
  EXPECT_EQ(f.framePaths(), (Strings{still}));
  drop(*f.window, {moving});
  // The animation's three frames arrive as frame files of their own.
  EXPECT_EQ(f.record.frames.count(), 4);
  EXPECT_EQ(f.framePaths()[0], still);
  EXPECT_EQ(f.window->frameListModel()->rowCount(), 4);
}

TEST(FrameInput, BadFilesThroughTheDialogGiveNoticesAndLoseNothing) {
  WindowFixture f;
  std::string good = makePhoto(f.folder, "good.jpg", 100, 80);
  f.addThroughDialog({good}, cmd::AddImages);
  std::string fake = f.folder + "/fake.png";
  writeText(fake, "just some text, not an image");
  std::string broken = f.folder + "/broken.jpg";
  // A JPEG signature and nothing after it: the type check passes, the
  // decoder has nothing to read.
  writeBytes(broken, std::string("\xFF\xD8", 2));
  std::string missing = f.folder + "/gone.jpg";
  std::string second = makePhoto(f.folder, "second.jpg", 100, 80);
  f.addThroughDialog({fake, broken, missing, second}, cmd::AddImages);
  EXPECT_EQ(f.framePaths(), (Strings{good, second}));
  EXPECT_EQ(f.status(0), "2 张图片");
  std::string info = f.infoText();
  EXPECT_TRUE(contains(info, "无法识别的图片:\n" + fake)) << info;
  EXPECT_TRUE(contains(info, "图片读取失败@生成缩略图")) << info;
  EXPECT_TRUE(contains(info, "图片读取失败:\n" + missing)) << info;
  EXPECT_TRUE(f.window->infoWindow()->isVisible());
  // Thumbnails stay dense: the second good file got the next index.
  EXPECT_EQ(f.record.frames.at(1)->thumbnailIndex, 1);
}

TEST(FrameInput, AFileDeletedAfterAddingIsReportedWhenSelectedAndStaysInTheList) {
  WindowFixture f;
  std::string a = makePhoto(f.folder, "a.jpg", 100, 80);
  std::string b = makePhoto(f.folder, "b.jpg", 100, 80);
  f.addThroughDialog({a, b}, cmd::AddImages);
  std::filesystem::remove(a);
  f.select({0});
  EXPECT_EQ(f.status(1), "注意: 这不是一个有效的图片");
  EXPECT_TRUE(contains(f.infoText(), "无法识别的图片:\n" + a));
  EXPECT_EQ(f.framePaths(), (Strings{a, b}));
  // It can still be moved and removed like any frame.
  f.window->runCommand(cmd::MoveRight);
  EXPECT_EQ(f.framePaths(), (Strings{b, a}));
  f.window->runCommand(cmd::RemoveImages);
  EXPECT_EQ(f.framePaths(), (Strings{b}));
}

// 1901 files: the list takes 1900 and warns once; a drop onto the full list
// adds nothing and warns again.
TEST(FrameInput, TheFrameLimitStopsAnAddWithItsWarning) {
  WindowFixture f;
  std::string source = f.folder + "/tiny.png";
  ASSERT_TRUE(runConvert("-size 4x4 xc:orange '" + source + "'"));
  std::string many = f.folder + "/many";
  makeFolder(many);
  Strings paths;
  for (int i = 0; i < 1901; ++i) {
    std::string path = many + "/f" + std::to_string(i) + ".png";
    std::filesystem::copy_file(source, path);
    paths.push_back(path);
  }
  f.addThroughDialog(paths, cmd::AddImages);
  EXPECT_EQ(f.record.frames.count(), 1900);
  EXPECT_EQ(f.window->frameListModel()->rowCount(), 1900);
  EXPECT_EQ(f.status(0), "1900 张图片");
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(f.messages[0].text, "最多可以添加 1900 张图片");
  EXPECT_EQ(f.framePaths().back(), paths[1899]);
  drop(*f.window, {paths[1900]});
  EXPECT_EQ(f.record.frames.count(), 1900);
  EXPECT_EQ(f.messages.size(), 2u);
}
