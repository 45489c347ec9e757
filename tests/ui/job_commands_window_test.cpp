// The main window's long jobs driven from their commands to their files on
// disk, with the file dialogs and message boxes answered by the test.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QMimeData>
#include <QUrl>
#include <QDropEvent>
#include <QWindow>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <algorithm>

#include <deque>
#include <filesystem>

#include "app/margin_dialog.h"
#include "common/command_ids.h"
#include "image/image.h"
#include "image/wand.h"
#include "import/video_import_dialog.h"
#include "platform/file_helpers.h"
#include "platform/registry.h"
#include "render/progress_dialog.h"
#include "support/image_fixtures.h"
#include "support/media_fixtures.h"
#include "support_gui/screenshots.h"
#include "support_gui/window_fixture.h"
#include "ui/frame_commands_qt.h"
#include "ui/frame_list_view_qt.h"
#include "ui/gui_services_qt.h"
#include "ui/job_commands_qt.h"
#include "ui/main_window.h"
#include "video/mp4_test_support.h"

namespace {

using Strings = std::vector<std::string>;

// Answers message boxes from a queue (then with Ok/Cancel) and records them.
struct Answers {
  // Replaces the message handler with one that captures this object, which therefore has to stay
  // where it was built.
  explicit Answers(WindowFixture& f) : fixture(f) {
    f.services->setMessageHandler([this](const MessageRequest& request) {
      fixture.messages.push_back(request);
      // With no answer left the box is cancelled if it has a Cancel button and confirmed
      // otherwise, so a test that queues nothing still runs through. For the completion prompt Yes
      // is "查看", No is "不再提示" and Cancel is "否".
      if (queue.empty()) return request.buttons == MessageButtons::YesNoCancel ? int(ResultCancel)
                                                                             : int(ResultOk);
      int answer = queue.front();
      queue.pop_front();
      return answer;
    });
  }
  WindowFixture& fixture;
  std::deque<int> queue;
};

// Stays all zero when the file cannot be read, so the frame count check fails in that case.
struct GifInfo {
  size_t frames = 0;
  std::vector<size_t> delays;
  size_t width = 0, height = 0;
};

// Reads a GIF back through ImageMagick, with each frame's delay in hundredths of a second. The
// size is that of the last frame visited.
GifInfo readGif(const std::string& path) {
  GifInfo info;
  WandPtr wand(NewMagickWand());
  if (MagickReadImage(wand.get(), path.c_str()) != MagickTrue) return info;
  info.frames = MagickGetNumberImages(wand.get());
  // Puts the iterator before the first image; MagickNextImage steps first, so the loop then begins
  // with frame 0.
  MagickResetIterator(wand.get());
  while (MagickNextImage(wand.get()) != MagickFalse) {
    info.delays.push_back(MagickGetImageDelay(wand.get()));
    size_t w = 0, h = 0;
    ssize_t x = 0, y = 0;
    MagickGetImagePage(wand.get(), &w, &h, &x, &y);
    // The page is the whole canvas, while a frame may cover only a part of it. The frame's own
    // size is used when no page is given.
    info.width = w ? w : MagickGetImageWidth(wand.get());
    info.height = h ? h : MagickGetImageHeight(wand.get());
  }
  return info;
}

// Gives each test a window with answered dialogs and message boxes, and a small script in place of
// the browser, which writes down what it was asked to open.
class JobCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    opened = f.user.root / "opened.txt";
    const std::string opener = f.user.root / "opener.sh";
    // The script stores its first argument without a newline, so the text can be compared with a
    // path directly.
    writeText(opener, "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + "'\n");
    // Without the execute bit the script could not be started as a program.
    chmod(opener.c_str(), 0755);
    f.user.environment.set("PELORIN_GIF_BROWSER", opener);
  }
  // Photograph-like frames added through the add command.
  Strings addPhotos(int count, int width = 320, int height = 240) {
    Strings paths;
    for (int i = 0; i < count; ++i)
      paths.push_back(makePhoto(f.folder, "photo" + std::to_string(i) + ".jpg", width, height));
    // Goes through the add command and its dialog, so the frames get what a user's would. The
    // paths come back in the order they were given to it.
    f.addThroughDialog(paths, cmd::AddImages);
    return paths;
  }
  ProgressDialog& progress() { return *progressDialogOf(*f.window); }
  std::vector<std::string> messageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : f.messages) texts.push_back(m.text);
    return texts;
  }
  // Starts at 99, which no test expects, so a read that leaves the value untouched cannot pass for
  // a stored 0 or 800.
  uint32_t stored(const char* name) {
    uint32_t value = 99;
    readRegistryDword(RegistryRoot::CurrentUser, SettingsKey, name, &value);
    return value;
  }
  // The script runs in a process of its own, so its file appears some time after the command.
  // Waits in 10 ms steps for at most 3 seconds while events go on, and returns whatever is there
  // then, which is empty after a timeout.
  std::string openedAddress() {
    for (int i = 0; i < 300 && readText(opened).empty(); ++i) QTest::qWait(10);
    return readText(opened);
  }

  WindowFixture f;
  // Declared after the window fixture, because it is built from it.
  Answers answers{f};
  std::string opened;
};

}  // namespace

TEST_F(JobCommandsTest, GifExportFromTheCommandToTheFile) {
  Strings photos = addPhotos(4);
  // 0.5 s is read back below as 50 hundredths; the other three frames keep 0.2 s, which gives 20.
  f.record.frames.at(1)->delay = 0.5;
  f.record.output.sizeFromFirstFrame = true;
  // Mode 2 proposes the first frame's file name without its extension, here "photo0". Mode 0, in
  // the next test, proposes none.
  f.record.settings.defaultFileNameMode = 2;
  // Has no extension, so ".gif" must be added, and holds a space and Chinese characters.
  const std::string target = f.folder + "/动图 one";
  f.dialogs.saveFileAnswers.push_back(target);
  answers.queue.push_back(ResultCancel);  // "否"
  bool sawRun = false;
  // The command returns only after the run, so the state during it is looked at from a timer that
  // fires once the command turns the event loop.
  QTimer::singleShot(0, [&] { sawRun = progress().isVisible() && !f.window->clientArea()->isEnabled(); });
  f.window->runCommand(cmd::ExportGif);

  const FileDialogRequest& asked = f.dialogs.requests.back();
  EXPECT_EQ(asked.title, "gif动态图保存到");
  ASSERT_EQ(asked.filters.size(), 4u);
  EXPECT_EQ(asked.filters[0].description, "gif动态图 (*.gif)");
  EXPECT_EQ(asked.filters[0].pattern, "*.gif");
  EXPECT_EQ(asked.filterIndex, 1);
  EXPECT_EQ(asked.defaultExtension, "gif");
  EXPECT_EQ(fileNamePart(asked.path), "photo0");
  EXPECT_TRUE(sawRun);
  EXPECT_TRUE(f.window->clientArea()->isEnabled());
  EXPECT_FALSE(progress().isVisible());

  GifInfo gif = readGif(target + ".gif");
  EXPECT_EQ(gif.frames, 4u);
  EXPECT_EQ(gif.delays, (std::vector<size_t>{20, 50, 20, 20}));
  EXPECT_EQ(gif.width, 320u);
  EXPECT_EQ(gif.height, 240u);
  ASSERT_FALSE(f.messages.empty());
  EXPECT_EQ(f.messages.back().text, "gif动态图已生成，是否要查看？");
  EXPECT_EQ(f.messages.back().buttonLabels, (Strings{"查看", "不再提示", "否"}));
  EXPECT_EQ(f.record.settings.gifSaveFolder, f.folder);
  EXPECT_EQ(f.record.frames.count(), 4);
}

TEST_F(JobCommandsTest, PromptAnswersViewAndNoMore) {
  addPhotos(2);
  f.record.settings.defaultFileNameMode = 0;
  f.dialogs.saveFileAnswers.push_back(f.folder + "/a.GIF");
  answers.queue.push_back(ResultYes);  // "查看"
  f.window->runCommand(cmd::ExportGif);
  const std::string page = f.record.paths.programFolder + "/play.html";
  // What gets opened is the page written to the program folder, not the GIF itself; the page in
  // turn points to the GIF.
  EXPECT_EQ(openedAddress(), page);
  EXPECT_NE(readText(page).find("file://" + f.folder + "/a.GIF"), std::string::npos);
  EXPECT_EQ(fileNamePart(f.dialogs.requests.back().path), "");

  f.dialogs.saveFileAnswers.push_back(f.folder + "/b.gif");
  answers.queue.push_back(ResultNo);  // "不再提示"
  f.window->runCommand(cmd::ExportGif);
  EXPECT_EQ(f.record.settings.gifCompletedAlert, 0);
  EXPECT_EQ(stored("gif_completed_alert"), 0u);
  // Counted after the prompt was turned off; the third export must not add to it.
  const size_t shown = f.messages.size();
  f.dialogs.saveFileAnswers.push_back(f.folder + "/c.gif");
  f.window->runCommand(cmd::ExportGif);
  EXPECT_EQ(f.messages.size(), shown);
  EXPECT_GT(fileSize(f.folder + "/c.gif"), 0);
}

TEST_F(JobCommandsTest, StoppedGifLeavesNoFileAndKeepsTheOldTarget) {
  // Twelve larger frames give the run enough to do that the click comes while it is still busy.
  addPhotos(12, 640, 480);
  const std::string target = f.folder + "/kept.gif";
  writeText(target, "the old file");
  f.dialogs.saveFileAnswers.push_back(target);
  f.dialogs.saveFileAnswers.push_back(f.folder + "/new.gif");
  bool stopping = false;
  QTimer::singleShot(0, [&] {
    QTest::mouseClick(progress().stopButton(), Qt::LeftButton);
    // Has to be read right after the click: once the run has ended the button says "停止" again.
    stopping = progress().stopButton()->text() == "停止中..." && !progress().stopButton()->isEnabled();
  });
  f.window->runCommand(cmd::ExportGif);
  EXPECT_TRUE(stopping);
  EXPECT_EQ(readText(target), "the old file");
  EXPECT_TRUE(messageTexts().empty());
  EXPECT_EQ(progress().stopButton()->text(), "停止");
  // The same progress window serves a second run, so this fails if the stop request of the first
  // one is still in force.
  f.window->runCommand(cmd::ExportGif);
  EXPECT_TRUE(fileExists(f.folder + "/new.gif"));
  EXPECT_EQ(f.record.frames.count(), 12);
}

// The save dialog's other types: the same frames as an animated WebP or an
// APNG, the chosen type's extension added, and the picture's prompt.
TEST_F(JobCommandsTest, GifExportDialogWritesTheChosenAnimationType) {
  // The magic is the file's first four bytes: "RIFF" opens a WebP file, and byte 0x89 followed by
  // "PNG" opens a PNG. The hex escape ends before the P, which is no hex digit.
  struct Case { int type; const char* extension; const char* magic; };
  const Case cases[] = {{2, ".webp", "RIFF"}, {3, ".webp", "RIFF"}, {4, ".png", "\x89PNG"}};
  addPhotos(3);
  f.record.output.sizeFromFirstFrame = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string target = f.folder + "/anim" + std::to_string(c.type);
    f.dialogs.saveFileAnswers.push_back(target);
    // Chooses the file type by its position in the dialog's list, counted from 1; types 2 and 3
    // are both WebP.
    f.dialogs.saveFilterAnswers.push_back(c.type);
    answers.queue.push_back(ResultCancel);
    f.window->runCommand(cmd::ExportGif);
    const std::string written = target + c.extension;
    ASSERT_TRUE(fileExists(written));
    std::ifstream in(written, std::ios::binary);
    // Exactly four bytes long, so it can be compared with the magic as a whole.
    std::string head(4, '\0');
    in.read(head.data(), 4);
    EXPECT_EQ(head, c.magic);
    EXPECT_FALSE(fileExists(target + ".gif"));
    ASSERT_FALSE(f.messages.empty());
    EXPECT_EQ(f.messages.back().text, "动态图已生成，是否要查看？");
  }
  EXPECT_EQ(f.dialogs.requests.back().filters[2].description, "webp动态图 无损 (*.webp)");
}

// "不超过 … MB" on: the GIF export keeps to it and the store remembers it.
TEST_F(JobCommandsTest, GifExportKeepsToTheSizeTarget) {
  addPhotos(4);
  f.record.output.sizeFromFirstFrame = true;
  f.record.settings.gifMaxSizeOn = 1;
  f.record.settings.gifMaxSizeText = "0.0001";  // 100 bytes: nothing fits
  const std::string target = f.folder + "/small";
  f.dialogs.saveFileAnswers.push_back(target);
  f.window->runCommand(cmd::ExportGif);
  // When no attempt fits, nothing is written, and the message repeats the limit as it was typed.
  EXPECT_FALSE(fileExists(target + ".gif"));
  ASSERT_FALSE(f.messages.empty());
  EXPECT_EQ(f.messages.back().text.rfind("无法生成不超过 0.0001 MB 的gif动态图", 0), 0u);
}

TEST_F(JobCommandsTest, Mp4ExportAtTheChosenQuality) {
  // The odd width is deliberate for the check below: 321 must come out as 322, while the even
  // height stays 240.
  addPhotos(3, 321, 240);
  f.record.frames.at(2)->delay = 0.4;
  f.record.output.sizeFromFirstFrame = true;
  // ".avi" does not count as the video's extension, so the file becomes clip.avi.mp4.
  f.dialogs.saveFileAnswers.push_back(f.folder + "/clip.avi");
  f.dialogs.saveFilterAnswers.push_back(4);
  answers.queue.push_back(ResultCancel);
  f.window->runCommand(cmd::ExportMp4);
  const FileDialogRequest& asked = f.dialogs.requests.back();
  EXPECT_EQ(asked.title, "mp4视频保存到");
  ASSERT_EQ(asked.filters.size(), 4u);
  EXPECT_EQ(asked.filters[3].description, "视频 - 低质量　 (*.mp4)");
  EXPECT_EQ(asked.filterIndex, 2);
  EXPECT_EQ(asked.defaultExtension, "mp4");
  EXPECT_EQ(f.record.settings.mp4SaveQuality, 4);
  Mp4ReadBack video = readMp4(f.folder + "/clip.avi.mp4");
  ASSERT_TRUE(video.opened);
  EXPECT_EQ(video.width, 322);
  EXPECT_EQ(video.height, 240);
  // The three frames last 0.2, 0.2 and 0.4 s; at 25 pictures a second that is 5, 5 and 10, and 0.8
  // s in all.
  EXPECT_EQ(video.packets(), 5 + 5 + 10);
  EXPECT_NEAR(ffprobeDuration(f.folder + "/clip.avi.mp4"), 0.8, 1e-3);
  EXPECT_EQ(f.messages.back().text, "视频文件已生成，是否查看该视频？");
}

TEST_F(JobCommandsTest, StoppedMp4LeavesTheOldTarget) {
  addPhotos(10, 640, 480);
  // Ten frames of 2 s each make a 20 s video, so the stop comes well before its end.
  for (const auto& entry : f.record.frames) entry->delay = 2.0;
  const std::string target = f.folder + "/kept.mp4";
  writeText(target, "the old video");
  f.dialogs.saveFileAnswers.push_back(target);
  QTimer::singleShot(0, [&] { QTest::mouseClick(progress().stopButton(), Qt::LeftButton); });
  f.window->runCommand(cmd::ExportMp4);
  EXPECT_EQ(readText(target), "the old video");
  EXPECT_TRUE(messageTexts().empty());
  // Looks for any other .mp4 in the folder, which would be a partly written file left by the
  // stopped run.
  for (const auto& entry : std::filesystem::directory_iterator(f.folder))
    EXPECT_EQ(entry.path().extension() == ".mp4" && entry.path() != target, false) << entry.path();
}

TEST_F(JobCommandsTest, UnwritableTargetGivesTheMessageAndKeepsTheList) {
  addPhotos(2);
  // New files cannot be made under /proc even by root, whom ordinary permission bits would not
  // hold back.
  f.dialogs.saveFileAnswers.push_back("/proc/pelorin-test.gif");
  f.window->runCommand(cmd::ExportGif);
  ASSERT_FALSE(f.messages.empty());
  EXPECT_EQ(f.messages.back().title, "错误");
  EXPECT_EQ(f.record.frames.count(), 2);
  f.dialogs.saveFileAnswers.push_back("/proc/pelorin-test.mp4");
  // The GIF's error is already in the list, so only a higher count shows that the MP4 export gave
  // a message of its own.
  const size_t before = f.messages.size();
  f.window->runCommand(cmd::ExportMp4);
  ASSERT_GT(f.messages.size(), before);
  EXPECT_NE(f.messages.back().text.find("error: avio_open()"), std::string::npos)
      << f.messages.back().text;
  EXPECT_EQ(f.record.frames.count(), 2);
  EXPECT_TRUE(f.window->clientArea()->isEnabled());
}

TEST_F(JobCommandsTest, ImportFileRoutesGifsVideosAndRefusesOthers) {
  Strings photos = addPhotos(3);
  // A 4-frame GIF imported at row 1 through the gif route.
  const std::string gif = f.folder + "/anim.gif";
  ASSERT_TRUE(runConvert("-size 40x30 -delay 7 xc:red xc:green xc:blue -delay 0 xc:white '" + gif + "'"));
  f.select({1});
  // Goes in before row 1: photo 0, the GIF's four frames, then photos 1 and 2, which makes 7 and
  // moves photo 1 to row 5. Delays of 7 hundredths show as 0.07 s, and the last frame's delay of 0
  // becomes 0.1 s.
  importGifFile(*f.window, 1, gif);
  ASSERT_EQ(f.record.frames.count(), 7);
  EXPECT_EQ(f.record.frames.at(0)->sourcePath, photos[0]);
  EXPECT_EQ(f.record.frames.at(5)->sourcePath, photos[1]);
  EXPECT_EQ(f.rowLabels(), (Strings{"0.2秒", "0.07秒", "0.07秒", "0.07秒", "0.1秒", "0.2秒", "0.2秒"}));
  EXPECT_EQ(f.status(0), "7 张图片");

  // The command: a GIF appends.
  f.dialogs.openFileAnswers.push_back(gif);
  f.window->runCommand(cmd::ImportFile);
  EXPECT_EQ(f.dialogs.requests.back().title, "导入文件");
  ASSERT_EQ(f.dialogs.requests.back().filters.size(), 3u);
  EXPECT_EQ(f.record.frames.count(), 11);
  // Not a type it takes.
  f.dialogs.openFileAnswers.push_back(f.folder + "/clip.mpg");
  // No clip.mpg was ever made, so the refusal expected here rests on the name alone.
  f.window->runCommand(cmd::ImportFile);
  EXPECT_EQ(f.messages.back().text,
            "选择的文件类型不符合要求，支持的文件类型有：gif, mp4, mov, flv, mkv, wmv, avi, 3gp");
  // A broken GIF and a broken video: their messages, and the list as it was.
  writeText(f.folder + "/broken.gif", "GIF89a but nothing else");
  f.dialogs.openFileAnswers.push_back(f.folder + "/broken.gif");
  f.window->runCommand(cmd::ImportFile);
  EXPECT_EQ(f.messages.back().text, "选择的文件格式不对，请选择一个gif动态图文件。");
  writeText(f.folder + "/broken.MP4", "no video here");
  // The upper-case extension must still take the video route, which the avformat message below
  // confirms.
  f.dialogs.openFileAnswers.push_back(f.folder + "/broken.MP4");
  f.window->runCommand(cmd::ImportFile);
  EXPECT_EQ(f.messages.back().text, "error: avformat_open_input()\n\n请检查视频文件是否能正常播放。");
  EXPECT_EQ(f.record.frames.count(), 11);
}

TEST_F(JobCommandsTest, VideoImportThroughTheCommand) {
  addPhotos(1);
  const std::string video = f.folder + "/clip.mov";
  ASSERT_TRUE(runFfmpeg("-f lavfi -i testsrc=size=320x180:rate=25 -t 4 -pix_fmt yuv420p '" + video + "'"));
  f.dialogs.openFileAnswers.push_back(video);
  bool answered = false;
  // The dialog is modal and holds up the command, so it has to be filled in from a timer that
  // fires in the dialog's own event loop.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<VideoImportDialog*>(QApplication::activeModalWidget());
    // A failed ASSERT leaves only this lambda, not the test; that is why the test checks answered
    // afterwards.
    ASSERT_NE(dialog, nullptr);
    dialog->startField()->setText("1");
    dialog->endField()->setText("3");
    QTest::keyClicks(dialog->endField(), "");  // the span is read when typed
    // Deletes the 3 and types it again: setText does not send textEdited, while key presses do.
    QTest::keyClick(dialog->endField(), Qt::Key_Backspace);
    QTest::keyClicks(dialog->endField(), "3");
    dialog->widthField()->clear();
    // Only the width is given; the height of 90 follows from the source's 320 x 180.
    QTest::keyClicks(dialog->widthField(), "160");
    dialog->startButton()->click();
    answered = true;
  });
  f.window->runCommand(cmd::ImportFile);
  ASSERT_TRUE(answered);
  // 2 s of 25 fps at 1/5: 10 frames of 0.2 s at 160 x 90.
  EXPECT_EQ(f.record.frames.count(), 11);
  EXPECT_EQ(f.messages.back().text, "图片导入完成！");
  // Row 10 is the last imported frame, as the photo holds row 0.
  ImageHeader header = readImageHeader(f.record.frames.at(10)->sourcePath);
  EXPECT_EQ(header.width, 160);
  EXPECT_EQ(header.height, 90);
  EXPECT_FLOAT_EQ(static_cast<float>(f.record.frames.at(10)->delay), 0.2f);
  EXPECT_EQ(f.status(0), "11 张图片");
}

TEST_F(JobCommandsTest, TransitionsAddedAndRemoved) {
  addPhotos(3, 640, 480);
  f.select({0, 2});
  // The progress line shows in status part 1 while the frames are made.
  std::vector<std::string> progressTexts;
  QTimer poll;
  // Keeps each progress text once, however many ticks see it, and ignores whatever else the status
  // part shows.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    std::string text = f.status(1);
    if (text.rfind("创建过渡动画", 0) == 0 &&
        (progressTexts.empty() || progressTexts.back() != text))
      progressTexts.push_back(text);
  });
  poll.start(1);
  // The commands are numbered in a row from one frame upwards, so + 1 asks for two. Two selected
  // frames get two each, 3 + 4 = 7, and the last frame of the list gets its transitions too.
  f.window->runCommand(cmd::AddTransitions1 + 1);  // "加 2 帧"
  poll.stop();
  ASSERT_EQ(f.record.frames.count(), 7);
  std::vector<int> marks;
  for (const auto& entry : f.record.frames) marks.push_back(entry->isTransition);
  EXPECT_EQ(marks, (std::vector<int>{0, 1, 1, 0, 0, 1, 1}));
  EXPECT_EQ(f.rowLabels()[1], "0.09秒");
  EXPECT_EQ(f.status(0), "7 张图片");
  ASSERT_FALSE(progressTexts.empty());
  EXPECT_EQ(progressTexts.back().rfind("创建过渡动画: 2 / 2 ", 0), 0u) << progressTexts.back();
  f.window->runCommand(cmd::RemoveTransitions);
  EXPECT_EQ(f.record.frames.count(), 3);
  EXPECT_EQ(f.rowLabels().size(), 3u);
  EXPECT_EQ(f.status(0), "3 张图片");
}

TEST_F(JobCommandsTest, LogoChoiceRefusesACmykJpeg) {
  addPhotos(1);
  const std::string cmyk = f.folder + "/cmyk.jpg";
  const std::string png = f.folder + "/logo.png";
  ASSERT_TRUE(runConvert("-size 20x20 xc:red -colorspace CMYK '" + cmyk + "'"));
  ASSERT_TRUE(runConvert("-size 20x20 xc:red '" + png + "'"));
  // A good logo is chosen first, so that the empty path at the end shows that the refused file
  // cleared it and did not leave the old one in place.
  f.dialogs.openFileAnswers.push_back(png);
  f.window->runCommand(cmd::LogoChoose);
  EXPECT_EQ(f.dialogs.requests.back().title, "选择图片");
  EXPECT_EQ(f.record.output.logoPath, png);
  f.dialogs.openFileAnswers.push_back(cmyk);
  f.window->runCommand(cmd::LogoChoose);
  EXPECT_EQ(f.messages.back().text,
            "选择的图标文件是一个使用了[CMYK颜色模式]的JPG图片，请先将图标文件转换成[RGB颜色模式]后再使用。");
  EXPECT_EQ(f.record.output.logoPath, "");
  EXPECT_EQ(f.record.settings.logoFolder, f.folder);
}

TEST_F(JobCommandsTest, ClosingTheWindowDuringAnExportStopsItFirst) {
  addPhotos(12, 640, 480);
  const std::string target = f.folder + "/closing.gif";
  f.dialogs.saveFileAnswers.push_back(target);
  bool stillOpen = false;
  // close() during a run returns with the window still there and the run still going, so both are
  // read at once, before the stop takes effect.
  QTimer::singleShot(0, [&] {
    f.window->close();
    stillOpen = progress().running() && f.exitCalls == 0;
  });
  f.window->runCommand(cmd::ExportGif);
  EXPECT_TRUE(stillOpen);
  // The run stopped cleanly: no file, nothing half-written; then the window
  // went on to close.
  EXPECT_FALSE(fileExists(target));
  // The closing is finished from the event loop after the command has returned, hence the wait of
  // up to 5 seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.exitCalls == 1; }, 5000));
  EXPECT_EQ(f.record.frames.count(), 12);
}

TEST_F(JobCommandsTest, ASingleDroppedVideoOpensTheImport) {
  const std::string video = f.folder + "/clip.MP4";
  ASSERT_TRUE(runFfmpeg("-f lavfi -i testsrc=size=160x120:rate=25 -t 1 -pix_fmt yuv420p -f mp4 '" +
                        video + "'"));
  bool shown = false;
  // Set up before the drop, because the drop opens the modal dialog and comes back only after it
  // has been answered.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<VideoImportDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    shown = dialog->windowTitle() == "导入视频 - clip.MP4";
    dialog->startButton()->click();
  });
  // Dropped on the window as a file manager would.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(video))});
  QDragEnterEvent enter(QPoint(400, 120), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.window.get(), &enter);
  // Qt gives a drop only to a widget that accepted the drag, but sendEvent below would deliver it
  // regardless, so the acceptance is checked by itself.
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(400, 120), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.window.get(), &drop);
  EXPECT_TRUE(shown);
  EXPECT_EQ(f.record.frames.count(), 5);  // 25 frames at 1/5
}

// The completion prompt as the window shows it: a real message box with the
// three relabelled buttons.
TEST_F(JobCommandsTest, ThePromptBoxCarriesItsThreeButtons) {
  addPhotos(1);
  f.dialogs.saveFileAnswers.push_back(f.folder + "/boxed.gif");
  // Takes out the answering handler, so a real message box appears.
  f.services->setMessageHandler({});
  std::vector<std::string> labels;
  std::string text;
  // Looks for the box from the event loop it runs in.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The text doubles as the mark that the box has been dealt with; later ticks then leave it
    // alone and no label is collected twice.
    if (!box || !text.empty()) return;
    text = box->text().toStdString();
    for (QAbstractButton* button : box->buttons()) labels.push_back(button->text().toStdString());
    saveScreenshot(*box, "completion_prompt");
    for (QAbstractButton* button : box->buttons())
      if (button->text() == "否") button->click();
  });
  poll.start(10);
  f.window->runCommand(cmd::ExportGif);
  EXPECT_EQ(text, "gif动态图已生成，是否要查看？");
  // Sorted, so that the order in which the box lists its buttons does not matter.
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (Strings{"不再提示", "否", "查看"}));
  // "否" closes the prompt but leaves it switched on, and opens nothing.
  EXPECT_EQ(f.record.settings.gifCompletedAlert, 1);
  EXPECT_TRUE(readText(opened).empty());
}

TEST_F(JobCommandsTest, AFullDiskGivesTheMessageAndKeepsTheList) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small device needs root";
  const std::string device = f.folder + "/small";
  makeFolder(device);
  // A file system of 64 KB in memory, too small for six frames of 640 x 480, so the writing itself
  // fails although the file could be created.
  if (mount("tmpfs", device.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small device here";
  // Unmounts on every way out, including a failed ASSERT, and before the test's fixture is
  // destroyed.
  struct Unmount {
    std::string at;
    ~Unmount() { umount(at.c_str()); }
  } unmount{device};
  addPhotos(6, 640, 480);
  f.dialogs.saveFileAnswers.push_back(device + "/full.gif");
  f.dialogs.saveFileAnswers.push_back(device + "/full.mp4");
  f.window->runCommand(cmd::ExportGif);
  ASSERT_FALSE(f.messages.empty());
  EXPECT_EQ(f.messages.back().title, "错误");
  const size_t afterGif = f.messages.size();
  f.window->runCommand(cmd::ExportMp4);
  ASSERT_GT(f.messages.size(), afterGif);
  EXPECT_EQ(f.messages.back().title, "错误");
  EXPECT_EQ(f.record.frames.count(), 6);
  EXPECT_TRUE(f.window->clientArea()->isEnabled());
  // Whatever is found here is a partial file that a failed export did not remove.
  for (const auto& entry : std::filesystem::directory_iterator(device))
    ADD_FAILURE() << "left on the device: " << entry.path();
}

// The output panel and the settings menu reach the dialogs of this part.
TEST_F(JobCommandsTest, MarginEntryOfTheSettingsMenuOpensTheMarginDialog) {
  bool shown = false;
  // The margin dialog is modal as well, so it is answered from inside its event loop.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<MarginDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    shown = dialog->windowTitle() == "【加文字】边距设置" && dialog->field(0)->text() == "15.00";
    dialog->field(1)->setText("8");
    dialog->okButton()->click();
  });
  f.window->runCommand(cmd::CaptionMargins);
  EXPECT_TRUE(shown);
  // The typed 8 becomes a fraction in the record and 800 ten-thousandths in the store.
  // EXPECT_FLOAT_EQ allows only a few units in the last place, so a plain 0.08 would not pass.
  EXPECT_FLOAT_EQ(f.record.output.textMarginLeft, 0.080001f);
  EXPECT_EQ(stored("watermark_margin_left"), 800u);
}

// While the worker reads the frames, keys pressed anywhere change nothing:
// Ctrl+D, Delete and Ctrl+arrows do not reach the list. The keys come
// through the window system, as a person's would.
TEST_F(JobCommandsTest, KeysDoNotReachTheListDuringAnExport) {
  addPhotos(12, 640, 480);
  // With frames selected, Delete and Ctrl+Right would have something to act on if they got
  // through.
  f.select({0, 1});
  f.dialogs.saveFileAnswers.push_back(f.folder + "/keys.gif");
  bool blocked = false;
  QTimer::singleShot(0, [&] {
    blocked = QApplication::activeModalWidget() == &progress();
    // The keys go to the windows, not to widgets: Qt then applies its modal blocking as for real
    // input, which an event sent straight to a widget would bypass.
    for (QWindow* window : {f.window->windowHandle(), progress().windowHandle()}) {
      QTest::keyClick(window, Qt::Key_Delete);
      QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier);
      QTest::keyClick(window, Qt::Key_Right, Qt::ControlModifier);
    }
  });
  f.window->runCommand(cmd::ExportGif);
  EXPECT_TRUE(blocked);
  EXPECT_EQ(f.record.frames.count(), 12);
  // Checks that no frame was moved, which the count alone would not show; the exported file must
  // hold all twelve frames too.
  EXPECT_EQ(f.framePaths().front(), f.folder + "/photo0.jpg");
  EXPECT_EQ(readGif(f.folder + "/keys.gif").frames, 12u);
}

TEST_F(JobCommandsTest, LogoHelp) {
  f.window->runCommand(cmd::LogoHelp);
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(f.messages[0].text,
            "PNG、JPG格式的图片都可以做图标。\n\n建议：使用 [透明背景的PNG图片] 做图标，效果最好。\n\n"
            "注意：图标的尺寸不能大于gif动态图的尺寸。");
  EXPECT_EQ(f.messages[0].title, "关于图标");
  EXPECT_EQ(f.messages[0].icon, MessageIcon::Information);
}

// The GIF import and the transitions run beside the event loop too: keys
// given to the window meanwhile do not reach the list.
TEST_F(JobCommandsTest, KeysDoNotReachTheListDuringAnImport) {
  addPhotos(2);
  const std::string gif = f.folder + "/long.gif";
  // One plasma image and 29 copies make 30 frames.
  ASSERT_TRUE(runConvert("-size 160x120 plasma:red-blue -duplicate 29 -delay 5 '" + gif + "'"));
  int sent = 0;
  QTimer keys;
  QObject::connect(&keys, &QTimer::timeout, [&] {
    // Keys are sent only while a job runs; between the jobs the list would rightly obey them.
    if (!f.window->jobRunning()) return;
    ++sent;
    QTest::keyClick(f.window->windowHandle(), Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(f.window->windowHandle(), Qt::Key_Delete);
  });
  keys.start(20);
  importGifFile(*f.window, -1, gif);
  f.select({0, 1});
  f.window->runCommand(cmd::AddTransitions1 + 2);
  keys.stop();
  // Without this the test would pass even if no key had been sent during a job.
  EXPECT_GT(sent, 0);
  // 2 photos and 30 GIF frames, then 3 transitions for each of the 2 selected frames.
  EXPECT_EQ(f.record.frames.count(), 32 + 6);
}

// A message the worker shows during a run is a real box on top of the
// progress window, and a click through the window system answers it.
TEST_F(JobCommandsTest, AWorkersMessageBoxTakesClicksDuringTheRun) {
  addPhotos(2);
  f.dialogs.saveFileAnswers.push_back("/proc/pelorin-test.gif");
  f.services->setMessageHandler({});
  std::string text;
  bool answered = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || answered) return;
    // Set before the click, so a later tick cannot answer the box a second time.
    answered = true;
    text = box->text().toStdString();
    QAbstractButton* ok = box->buttons().front();
    // The button's centre is mapped to the box, because the click goes to the box's window and
    // finds the button by position. This is the way a person's click comes in, so it works only if
    // the box is not blocked by the progress window.
    QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {},
                      ok->mapTo(box, ok->rect().center()));
  });
  poll.start(10);
  f.window->runCommand(cmd::ExportGif);
  EXPECT_TRUE(answered);
  EXPECT_NE(text.find("/proc/pelorin-test.gif"), std::string::npos) << text;
  EXPECT_FALSE(progress().isVisible());
  EXPECT_EQ(f.record.frames.count(), 2);
}
