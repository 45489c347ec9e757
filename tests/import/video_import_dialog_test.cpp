// The "导入视频" dialog driven as a person would: span, ratio and size typed
// in, Start pressed, the worker's frames arriving in the list.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "image/image.h"
#include "import/video_import_dialog.h"
#include "platform/app_paths.h"
#include "support/image_fixtures.h"
#include "support/media_fixtures.h"
#include "support/recording_services.h"
#include "support_gui/screenshots.h"

namespace {

// Replaces the text through key events, which make QLineEdit emit textEdited; setText does not.
// The Backspace clears the selected text first, so an empty text leaves the field empty. The field
// keeps the focus afterwards.
void type(QLineEdit* field, const QString& text) {
  field->setFocus();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, text);
}

// Connects an ImportTarget to a TestProject, so imported pictures become real entries of its frame
// list, while RecordingServices collects the messages and supplies the answer to questions. The
// callbacks capture the fixture and must not be called after it is gone.
class VideoImportDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    startMagickForTests();
    folder = makeTestFolder();
    // A folder apart from the clip's, set anew for each test because appPaths() is shared by the
    // whole process.
    appPaths().workFolder = makeTestFolder();
    target.frameCount = [this] { return project.frames.count(); };
    target.addFrame = [this](const std::string& path, float delay) {
      // Frames must be added on the GUI thread, although a worker produces them. EXPECT is used
      // because ASSERT cannot return from a function that has a result.
      EXPECT_TRUE(QThread::currentThread() == qApp->thread());
      return addImageFile(project.context, -1, path, delay);
    };
    target.refresh = [this] { ++refreshes; };
  }
  // 10 s of a moving test picture at 25 fps, 320 x 240.
  std::string testVideo() {
    // The space in the name checks that the path survives up to the probe and the window title.
    const std::string path = folder + "/clip one.mp4";
    EXPECT_TRUE(runFfmpeg("-f lavfi -i testsrc=size=320x240:rate=25 -t 10 -pix_fmt yuv420p '" +
                          path + "'"));
    return path;
  }

  RecordingServices recorder;
  std::string folder;
  TestProject project;
  ImportTarget target;
  int refreshes = 0;
};

}  // namespace

TEST_F(VideoImportDialogTest, ImportsTheSpanAtTheRatioAndSize) {
  // Two entries already in the list show that the import appends: its first frame is looked up at
  // index 2 and the total becomes 2 + 50.
  appendPlainFrames(project.frames, 2, folder + "/x.png");
  VideoImportDialog dialog(nullptr, target);
  ASSERT_TRUE(dialog.prepare(testVideo()));
  EXPECT_EQ(dialog.windowTitle(), "导入视频 - clip one.mp4");
  EXPECT_EQ(dialog.infoField()->text(), "尺寸: 320 x 240, 时长: 00:00:10(10秒), 25fps, h264");
  EXPECT_EQ(dialog.widthField()->text(), "320");
  EXPECT_EQ(dialog.heightField()->text(), "240");
  EXPECT_EQ(dialog.ratioList()->currentText(), "1/5");
  EXPECT_EQ(dialog.countLabel()->text(), "视频帧数：250f");
  // 10 s at 25 fps are 250 frames, and every 5th of them makes 50.
  EXPECT_EQ(dialog.hintLabel()->text(), "1/5表示每5帧提取1张图片，预计导入50张图片。");
  EXPECT_EQ(dialog.statusLine()->text(), "就绪...");
  dialog.show();
  type(dialog.startField(), "2");
  type(dialog.endField(), "6");
  // The span from 2 s to 6 s holds 4 x 25 frames.
  EXPECT_EQ(dialog.countLabel()->text(), "视频帧数：100f");
  // The list index is one less than the step, so index 1 means every 2nd frame and 100 / 2 = 50
  // pictures.
  dialog.ratioList()->setCurrentIndex(1);
  EXPECT_EQ(dialog.hintLabel()->text(), "1/2表示每2帧提取1张图片，预计导入50张图片。");
  type(dialog.widthField(), "161");
  EXPECT_EQ(dialog.heightField()->text(), "121");  // 120.75
  type(dialog.heightField(), "90");
  // The aspect lock works in both directions and follows the field typed in last: 90 x 320 / 240 =
  // 120.
  EXPECT_EQ(dialog.widthField()->text(), "120");
  saveScreenshot(dialog, "video_import_dialog");

  bool inputsLocked = false;
  // exec() blocks in its own event loop, so the click is queued to run inside it. The lock is read
  // right after the click, while the import is still under way.
  QTimer::singleShot(0, [&] {
    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    inputsLocked = !dialog.startButton()->isEnabled() && !dialog.widthField()->isEnabled() &&
                   !dialog.ratioList()->isEnabled() && dialog.cancelButton()->isEnabled();
  });
  dialog.exec();
  EXPECT_TRUE(inputsLocked);
  EXPECT_FALSE(dialog.importRunning());
  ASSERT_EQ(project.frames.count(), 52);
  EXPECT_EQ(recorder.messageTexts().back(), "图片导入完成！");
  EXPECT_EQ(dialog.bar()->value(), 50);
  EXPECT_EQ(dialog.statusLine()->text(), "导入图片: 50 / 50");
  EXPECT_GT(refreshes, 0);
  const FrameEntry* first = project.frames.at(2);
  // Every 2nd frame at 25 fps is shown for 2 x 0.04 s.
  EXPECT_FLOAT_EQ(static_cast<float>(first->delay), 0.08f);
  ImageHeader header = readImageHeader(first->sourcePath);
  EXPECT_EQ(header.format, "JPEG");
  EXPECT_EQ(header.width, 120);
  EXPECT_EQ(header.height, 90);
}

TEST_F(VideoImportDialogTest, StartRefusesWithTheMessageAndFocus) {
  VideoImportDialog dialog(nullptr, target);
  ASSERT_TRUE(dialog.prepare(testVideo()));
  dialog.show();
  dialog.activateWindow();
  // A field reports hasFocus() only in the active window, so the focus checks below depend on this
  // wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  struct Case {
    const char* width;
    const char* height;
    const char* end;
    const char* message;
    QLineEdit* focus;
  };
  // Each case has one wrong value, the size limits being missed by just one: 321 over a width of
  // 320, 15 under the minimum of 16. A null focus means that no field is checked.
  for (const Case& c : {Case{"", "240", "", "请输入视频的宽度", dialog.widthField()},
                        Case{"321", "240", "", "输入的宽度不能大于视频的宽度：320", dialog.widthField()},
                        Case{"320", "15", "", "高度不能小于 16", dialog.heightField()},
                        Case{"320", "240", "0", "预计导入的图片数量不能为 0！", nullptr}}) {
    // setText leaves the two sizes independent, which a pair such as 320 x 15 needs. Typing would
    // make the aspect lock change the other field.
    dialog.widthField()->setText(c.width);
    dialog.heightField()->setText(c.height);
    // Typing the end time last moves the focus to that field, so finding it in the width or height
    // field afterwards proves that Start moved it.
    type(dialog.endField(), c.end);
    dialog.startButton()->click();
    EXPECT_EQ(recorder.messageTexts().back(), c.message);
    EXPECT_EQ(recorder.messages().back().title, "提示");
    if (c.focus) {
      EXPECT_TRUE(c.focus->hasFocus()) << c.message;
    }
    EXPECT_FALSE(dialog.importRunning());
  }
  EXPECT_EQ(project.frames.count(), 0);
}

TEST_F(VideoImportDialogTest, CancelDuringTheImportStopsItAndKeepsTheFrames) {
  VideoImportDialog dialog(nullptr, target);
  ASSERT_TRUE(dialog.prepare(testVideo()));
  dialog.ratioList()->setCurrentIndex(0);  // all 250 frames
  recorder.answer = ResultYes;             // "是": stop
  QTimer::singleShot(0, [&] {
    dialog.startButton()->click();
    // qWaitFor keeps handling events, so frames go on arriving during the wait. A failed ASSERT
    // leaves only this lambda, not the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return project.frames.count() >= 3; }, 20000));
    dialog.cancelButton()->click();
    // After the answer Yes the button is locked, so the question cannot be asked a second time
    // while the worker winds down.
    EXPECT_FALSE(dialog.cancelButton()->isEnabled());
  });
  dialog.exec();
  const auto texts = recorder.messageTexts();
  ASSERT_GE(texts.size(), 2u);
  // The question comes just before the closing message, so it is looked up from the end of the
  // list.
  EXPECT_EQ(texts[texts.size() - 2],
            "正在导入图片，如需停止导入请点击 [是] 按钮。\n\n如需继续导入，请点击 [否] 按钮。");
  EXPECT_EQ(texts.back(), "图片导入已停止！");
  EXPECT_GE(project.frames.count(), 3);
  // How many frames arrive before the stop depends on timing, so only the bounds are checked: at
  // least the 3 waited for, fewer than all 250.
  EXPECT_LT(project.frames.count(), 250);
  // Esc while idle closes the dialog.
  ASSERT_TRUE(dialog.prepare(testVideo()));
  QTimer::singleShot(0, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

TEST_F(VideoImportDialogTest, AFileThatIsNoVideoIsNotShown) {
  writeBytes(folder + "/fake.mp4", "this is no video");
  // The probe fails before any dialog is shown, so this call returns without an event loop having
  // to be ended, and exactly one message is recorded.
  openVideoImportDialog(nullptr, folder + "/fake.mp4", target);
  ASSERT_EQ(recorder.messages().size(), 1u);
  EXPECT_EQ(recorder.messages()[0].text,
            "error: avformat_open_input()\n\n请检查视频文件是否能正常播放。");
  EXPECT_EQ(recorder.messages()[0].title, "错误");
  EXPECT_EQ(project.frames.count(), 0);
}
