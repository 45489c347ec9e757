#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/command_ids.h"
#include "common/text.h"
#include "image/wand.h"
#include "preview/preview_window.h"
#include "render/font_table.h"
#include "support/image_fixtures.h"
#include "support/private_x_server.h"
#include "support/recording_services.h"
#include "support/run_program.h"
#include "support_gui/screenshots.h"
#include "support_gui/window_fixture.h"
#include "ui/caption_group_window.h"
#include "ui/main_window.h"
#include "ui/panels_window.h"
#include "ui/preview_command_qt.h"

namespace {

using Step = std::function<bool()>;

// Runs the steps in turn from a timer, so they also run inside the preview
// window's own loop; each step is repeated until it gives true. False when
// the time ran out.
bool runSteps(std::vector<Step> steps, int timeoutMilliseconds = 30000) {
  size_t next = 0;
  QEventLoop loop;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    while (next < steps.size() && steps[next]()) ++next;
    if (next == steps.size()) {
      timer.stop();
      loop.quit();
    }
  });
  QTimer::singleShot(timeoutMilliseconds, &loop, [&] {
    // An open preview window runs its own loop above this one: close it, or
    // this loop could never return.
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* preview = qobject_cast<PreviewWindow*>(widget); preview && preview->isVisible())
        preview->close();
    timer.stop();
    loop.quit();
  });
  timer.start(15);
  loop.exec();
  return next == steps.size();
}

// Ends the program with a failure when it is still alive after `seconds`:
// a step that deadlocks the user-interface thread fails at once instead of
// holding the run until its time limit.
class Watchdog {
public:
  Watchdog(int seconds, const char* what)
      : thread_([this, seconds, what] {
          std::unique_lock lock(mutex_);
          if (!ended_.wait_for(lock, std::chrono::seconds(seconds), [this] { return over_; })) {
            std::fprintf(stderr, "Deadlock: %s\n", what);
            std::fflush(stderr);
            ::_exit(3);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      over_ = true;
    }
    ended_.notify_all();
    thread_.join();
  }

private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool over_ = false;
  std::thread thread_;
};

std::vector<unsigned char> jpegOf(int width, int height, const char* colour) {
  WandPtr wand = newWand();
  PixelWand* fill = NewPixelWand();
  PixelSetColor(fill, colour);
  MagickNewImage(wand.get(), static_cast<size_t>(width), static_cast<size_t>(height), fill);
  DestroyPixelWand(fill);
  MagickSetImageFormat(wand.get(), "JPEG");
  size_t size = 0;
  unsigned char* blob = MagickGetImageBlob(wand.get(), &size);
  std::vector<unsigned char> bytes(blob, blob + size);
  MagickRelinquishMemory(blob);
  return bytes;
}

bool isRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 50 && qBlue(pixel) < 50; }
bool isBlack(QRgb pixel) { return qRed(pixel) < 40 && qGreen(pixel) < 40 && qBlue(pixel) < 40; }
bool isWhite(QRgb pixel) { return qRed(pixel) > 245 && qGreen(pixel) > 245 && qBlue(pixel) > 245; }

// Photograph-like: a sky over a rough landscape, different for every seed.
void makePhoto(const std::string& path, int seed) {
  ASSERT_TRUE(runConvert(format(
      "-seed %d -size 640x360 gradient:'#5b8fd0-#dfe8f0' \\( -size 640x200 plasma:fractal "
      "-blur 0x1 -colorspace Gray +level-colors '#2d4a1e,#b5a36a' \\) -gravity south -composite "
      "\\( -size 90x90 xc:none -fill '#f4d27a' -draw 'circle 45,45 45,10' -blur 0x3 \\) "
      "-gravity northwest -geometry +%d+30 -composite -quality 90 '%s'",
      seed, 60 + seed * 150, path.c_str())));
}

// The caption colour, which the photographs never hold.
bool isCaptionColour(QRgb pixel) {
  return qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) > 200;
}

int captionPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += isCaptionColour(image.pixel(x, y));
  return count;
}

// Runs one test of this program in a program of its own, with `variable`
// set; the test sees the variable and does its work there.
void runAlone(const char* test, const char* variable, const char* platform) {
  const char* before = std::getenv("QT_QPA_PLATFORM");
  const std::string kept = before ? before : "offscreen";
  setenv("QT_QPA_PLATFORM", platform, 1);
  setenv(variable, "1", 1);
  ProgramPlace place;
  place.captureFolder = makeTestFolder();
  const ProgramRun run =
      runProgram({"/proc/self/exe", std::string("--gtest_filter=") + test}, place);
  setenv("QT_QPA_PLATFORM", kept.c_str(), 1);
  unsetenv(variable);
  EXPECT_EQ(run.status, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

class PreviewWindowTest : public ::testing::Test {
protected:
  void SetUp() override { startMagickForTests(); }
  RecordingServices recorder;
};

}  // namespace

TEST_F(PreviewWindowTest, PaintsALargePictureScaledDownInsideItsFrame) {
  PreviewWindow window;
  window.resize(816, 616);
  const std::vector<unsigned char> jpeg = jpegOf(1000, 800, "#ff0000");
  ASSERT_TRUE(window.showPreviewPicture(jpeg.data(), jpeg.size()));
  const QImage shot = window.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(816, 616));
  // Drawn at 750 x 600 from (33, 8), the frame one pixel outside it.
  EXPECT_TRUE(isRed(shot.pixel(33, 8)));
  EXPECT_TRUE(isRed(shot.pixel(782, 607)));
  EXPECT_TRUE(isBlack(shot.pixel(32, 7)));
  EXPECT_TRUE(isBlack(shot.pixel(783, 608)));
  EXPECT_TRUE(isBlack(shot.pixel(400, 7)));
  EXPECT_TRUE(isBlack(shot.pixel(32, 300)));
  EXPECT_TRUE(isWhite(shot.pixel(31, 300)));
  EXPECT_TRUE(isWhite(shot.pixel(784, 300)));
  EXPECT_TRUE(isWhite(shot.pixel(400, 6)));
  EXPECT_TRUE(isWhite(shot.pixel(400, 609)));
}

TEST_F(PreviewWindowTest, PaintsASmallPictureAtItsOwnSizeInTheMiddle) {
  PreviewWindow window;
  window.resize(816, 616);
  const std::vector<unsigned char> jpeg = jpegOf(100, 100, "#ff0000");
  ASSERT_TRUE(window.showPreviewPicture(jpeg.data(), jpeg.size()));
  const QImage shot = window.grab().toImage();
  EXPECT_TRUE(isRed(shot.pixel(358, 258)));
  EXPECT_TRUE(isRed(shot.pixel(457, 357)));
  EXPECT_TRUE(isBlack(shot.pixel(357, 257)));
  EXPECT_TRUE(isBlack(shot.pixel(458, 358)));
  EXPECT_TRUE(isWhite(shot.pixel(459, 359)));
  EXPECT_TRUE(isWhite(shot.pixel(356, 300)));
}

TEST_F(PreviewWindowTest, BytesThatAreNoPictureAreReportedAndClearThePicture) {
  PreviewWindow window;
  const std::vector<unsigned char> jpeg = jpegOf(10, 10, "#ff0000");
  ASSERT_TRUE(window.showPreviewPicture(jpeg.data(), jpeg.size()));
  const unsigned char junk[] = "\xFF\xD8 no picture here";
  EXPECT_FALSE(window.showPreviewPicture(junk, sizeof junk));
  EXPECT_TRUE(window.currentPicture().isNull());
  ASSERT_EQ(recorder.messages().size(), 1u);
  EXPECT_EQ(recorder.messages()[0].text, "Call OleLoadPicture() Fail - status:-1\n");
  EXPECT_EQ(recorder.messages()[0].title, "Error");
  EXPECT_EQ(recorder.messages()[0].icon, MessageIcon::Error);
}

TEST_F(PreviewWindowTest, OpensWithTheBlankPictureDisablesItsOwnerAndEscCloses) {
  QWidget owner;
  owner.show();
  PreviewWindow window(&owner);
  EXPECT_EQ(window.windowTitle().toStdString(), PreviewWindowTitle);
  QImage firstPicture;
  bool ownerDisabled = false;
  bool shown = false;
  QTimer::singleShot(0, [&] {
    firstPicture = window.currentPicture();
    ownerDisabled = !owner.isEnabled();
    shown = window.isVisible() && window.windowState() == PreviewWindowState::Shown;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &escape);
  });
  window.showPreviewWindow();  // returns once Esc has closed it
  EXPECT_TRUE(shown);
  EXPECT_TRUE(ownerDisabled);
  ASSERT_EQ(firstPicture.size(), QSize(1, 1));
  EXPECT_TRUE(isWhite(firstPicture.pixel(0, 0)));
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.windowState(), PreviewWindowState::Closed);
  EXPECT_TRUE(window.currentPicture().isNull());
  EXPECT_TRUE(owner.isEnabled());
}

namespace {

// The preview command on a stand-in main window, with real frames.
class PreviewCommandTest : public PreviewWindowTest {
protected:
  void SetUp() override {
    PreviewWindowTest::SetUp();
    folder = makeTestFolder();
    output.width = 480;
    output.height = 270;
    mainWindow.resize(300, 200);
    mainWindow.show();
  }
  void addPhotos(int count, float delay) {
    for (int i = 0; i < count; ++i) {
      const std::string path = format("%s/photo%d.jpg", folder.c_str(), frames.count());
      makePhoto(path, frames.count());
      frames.append(makeFrameEntry(path, delay));
    }
  }
  void captionEveryFrame() {
    fonts = buildFontFileTable();
    int n = 1;
    for (const auto& entry : frames) {
      entry->frameText->enabled = 1;
      entry->frameText->position = 4;
      entry->frameText->caption = format("第%d张 风景", n++);
      entry->frameText->fillColour = 0x00FF00FF;  // magenta, 0x00BBGGRR
      entry->frameText->backColour = 0x00FF00FF;
    }
    output.fontSize = 28;
  }
  PreviewController& controller() {
    if (!controller_) {
      PreviewWindowHooks hooks;
      hooks.mainWindow = &mainWindow;
      hooks.setPreviewCommandEnabled = [this](bool enabled) {
        commandEnabled = enabled;
        commandChanges.push_back(enabled);
      };
      hooks.refreshSelectionSummary = [this] { ++summaryRefreshes; };
      controller_ = std::make_unique<PreviewController>(output, frames, fonts, hooks);
    }
    return *controller_;
  }
  bool playbackOver() { return commandChanges.size() >= 2 && commandEnabled; }
  QImage currentPicture() { return controller().window().currentPicture(); }

  std::string folder;
  OutputSettings output;
  FrameList frames;
  FontFileTable fonts;
  QWidget mainWindow;
  bool commandEnabled = true;
  std::vector<bool> commandChanges;
  int summaryRefreshes = 0;
  std::unique_ptr<PreviewController> controller_;
};

}  // namespace

// Runs under the xcb platform of the X server the test command starts; in a
// run without one the offscreen platform shows the same pictures.
TEST_F(PreviewCommandTest, PlaysCaptionedPhotographsInTurn) {
  if (std::getenv("DISPLAY") && !std::getenv("PELORIN_PREVIEW_ON_X")) {
    usePrivateXServer();
    runAlone("PreviewCommandTest.PlaysCaptionedPhotographsInTurn", "PELORIN_PREVIEW_ON_X", "xcb");
    return;
  }
  addPhotos(3, 0.6f);
  captionEveryFrame();
  ASSERT_FALSE(fonts.entries.empty());
  // Endless, so a busy machine that first looks in at the last frame still
  // sees the next one come; the close ends the playback.
  output.loopIndex = 0;
  QImage first, second;
  bool mainDisabledWhileOpen = false;
  controller().startPreview();
  EXPECT_FALSE(mainWindow.isEnabled());
  const bool done = runSteps({
      [&] { return currentPicture().width() == 480; },
      [&] {
        first = controller().window().grab().toImage();
        mainDisabledWhileOpen = !mainWindow.isEnabled();
        return true;
      },
      [&] {
        second = controller().window().grab().toImage();
        return second != first;
      },
      [&] {
        saveScreenshot(controller().window(), "preview_window");
        controller().window().close();
        return true;
      },
      [&] { return playbackOver() && mainWindow.isEnabled(); },
  });
  ASSERT_TRUE(done);
  EXPECT_TRUE(mainDisabledWhileOpen);
  EXPECT_NE(first, second);
  EXPECT_GT(captionPixels(first), 100);
  EXPECT_GT(captionPixels(second), 100);
  EXPECT_EQ(commandChanges, (std::vector<bool>{false, true}));
  EXPECT_EQ(summaryRefreshes, 1);
  EXPECT_TRUE(recorder.messages().empty());
}

TEST_F(PreviewCommandTest, ClosingDuringALongFrameEndsPlaybackAfterItsWait) {
  addPhotos(2, 2.0f);
  controller().startPreview();
  bool endedAtClose = true;
  const bool done = runSteps({
      [&] { return currentPicture().width() == 480; },
      [&] {
        controller().window().close();
        endedAtClose = playbackOver();
        return true;
      },
      [&] { return playbackOver() && mainWindow.isEnabled(); },
  });
  ASSERT_TRUE(done);
  // The main window came back at once; playback held on through the
  // first frame's wait and showed nothing after it.
  EXPECT_FALSE(endedAtClose);
  EXPECT_TRUE(currentPicture().isNull());
  EXPECT_FALSE(controller().window().isVisible());
  EXPECT_EQ(commandChanges, (std::vector<bool>{false, true}));
}

// Leaving every loop as the program's end does stays in effect for the
// rest of the program, so this runs in a program of its own.
TEST_F(PreviewCommandTest, TheProgramsEndDuringEndlessPlaybackWaitsForItsThreads) {
  if (!std::getenv("PELORIN_PREVIEW_ENDING")) {
    runAlone("PreviewCommandTest.TheProgramsEndDuringEndlessPlaybackWaitsForItsThreads",
             "PELORIN_PREVIEW_ENDING", "offscreen");
    return;
  }
  addPhotos(2, 0.2f);
  output.loopIndex = 0;
  controller().startPreview();
  const bool done = runSteps({
      [&] { return currentPicture().width() == 480; },
      [&] {
        // As the program's end does: every running loop, the window's too, is left.
        QCoreApplication::exit(0);
        return true;
      },
  });
  ASSERT_TRUE(done);
  controller_.reset();  // returns once both threads have ended
  EXPECT_TRUE(mainWindow.isEnabled());
}

namespace {

// The command as the program installs it, on the real main window.
class PreviewMainWindowTest : public ::testing::Test {
protected:
  void SetUp() override { startMagickForTests(); }
  void addPhotos(int distinct, int copies) {
    std::vector<std::string> paths;
    for (int i = 0; i < distinct; ++i) {
      const std::string path = fixture.folder + format("/view%d.jpg", i);
      makePhoto(path, i);
      paths.push_back(path);
    }
    std::vector<std::string> all;
    for (int copy = 0; copy < copies; ++copy) all.insert(all.end(), paths.begin(), paths.end());
    fixture.addThroughDialog(all, cmd::AddImages);
    ASSERT_TRUE(runSteps({Step([&] {
      return fixture.rowLabels().size() == static_cast<size_t>(distinct * copies) &&
             fixture.window->isEnabled();
    })}));
  }
  QAction* previewCommand() { return fixture.window->action(cmd::Preview); }
  PreviewWindow& previewWindow() { return previewController(*fixture.window)->window(); }
  bool progressShown() { return fixture.status(1).rfind("生成预览数据", 0) == 0; }

  WindowFixture fixture;
};

}  // namespace

TEST_F(PreviewMainWindowTest, EscDuringThePreparationOpensNoWindowAndEnablesTheCommandAgain) {
  addPhotos(4, 15);
  ASSERT_TRUE(previewCommand()->isEnabled());
  fixture.window->runCommand(cmd::Preview);
  EXPECT_FALSE(fixture.window->isEnabled());
  bool commandDisabled = false;
  const bool done = runSteps({
      [&] { return progressShown(); },
      [&] {
        commandDisabled = !previewCommand()->isEnabled();
        // Pressed while the main window is disabled, as a person would.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(fixture.window->windowHandle(), &escape);
        return true;
      },
      [&] { return fixture.window->isEnabled(); },
  });
  ASSERT_TRUE(done);
  previewController(*fixture.window)->job().preparation.join();
  EXPECT_TRUE(commandDisabled);
  EXPECT_TRUE(previewCommand()->isEnabled());
  EXPECT_FALSE(previewWindow().isVisible());
  EXPECT_EQ(previewWindow().windowState(), PreviewWindowState::NotYetShown);
  EXPECT_FALSE(previewController(*fixture.window)->job().playback.joinable());
  // The selection summary replaced the progress line.
  EXPECT_FALSE(progressShown());
  EXPECT_TRUE(fixture.messages.empty());
}

TEST_F(PreviewMainWindowTest, TheCommandStaysDisabledUntilPlaybackEnds) {
  addPhotos(2, 1);
  fixture.record.output.loopIndex = 1;
  fixture.record.frames.at(0)->delay = 0.3f;
  fixture.record.frames.at(1)->delay = 0.3f;
  fixture.window->runCommand(cmd::Preview);
  bool disabledWhilePlaying = false;
  bool mainDisabledWhilePlaying = false;
  bool lastFrameStays = false;
  const bool done = runSteps({
      [&] { return previewWindow().currentPicture().width() > 1; },
      [&] {
        disabledWhilePlaying = !previewCommand()->isEnabled();
        mainDisabledWhilePlaying = !fixture.window->isEnabled();
        return true;
      },
      // One round: the command comes back while the window still shows the last frame.
      [&] { return previewCommand()->isEnabled(); },
      [&] {
        lastFrameStays = previewWindow().isVisible() && previewWindow().currentPicture().width() > 1;
        previewWindow().close();
        return true;
      },
      [&] { return fixture.window->isEnabled(); },
  });
  ASSERT_TRUE(done);
  EXPECT_TRUE(disabledWhilePlaying);
  EXPECT_TRUE(mainDisabledWhilePlaying);
  EXPECT_TRUE(lastFrameStays);
  EXPECT_TRUE(fixture.messages.empty());
}

// After a preview the caption controls are those the selection gives: the
// main window was disabled meanwhile, which does not turn captions off.
TEST_F(PreviewMainWindowTest, CaptionControlsFollowTheSelectionAfterwards) {
  addPhotos(2, 1);
  fixture.record.output.loopIndex = 1;
  CaptionGroupWindow* caption = captionGroup(*fixture.window);
  caption->checkBox()->click();
  fixture.select({0, 1});
  ASSERT_TRUE(caption->positionList()->isEnabled());
  fixture.window->runCommand(cmd::Preview);
  const bool done = runSteps({
      [&] { return previewWindow().currentPicture().width() > 1; },
      [&] { return previewCommand()->isEnabled(); },  // one round played
      [&] {
        previewWindow().close();
        return true;
      },
      [&] { return fixture.window->isEnabled(); },
  });
  ASSERT_TRUE(done);
  QApplication::processEvents();
  EXPECT_TRUE(caption->positionList()->isEnabled());
  EXPECT_TRUE(caption->textBox()->isEnabled());
  EXPECT_TRUE(caption->fontList()->isEnabled());
}

// The command is enabled again once playback has ended; a person may run it
// again the moment the window closes, while the last preparation is still
// making its final calls on the window thread.
TEST_F(PreviewMainWindowTest, RunsAgainTheMomentTheWindowCloses) {
  addPhotos(2, 1);
  fixture.record.output.loopIndex = 1;
  fixture.record.frames.at(0)->delay = 0.1f;
  fixture.record.frames.at(1)->delay = 0.1f;
  Watchdog watchdog(120, "a second preview right after the first");
  fixture.window->runCommand(cmd::Preview);
  int shown = 0;
  bool ranAgain = false;
  // Runs the command as soon as the main window is enabled again: asked
  // before the window closes, so it comes before anything the preparation
  // asks for afterwards.
  QObject person;  // gone before the names above: takes its pending calls along
  std::function<void()> runWhenEnabled = [&] {
    if (!fixture.window->isEnabled() || !previewCommand()->isEnabled()) {
      QMetaObject::invokeMethod(&person, runWhenEnabled, Qt::QueuedConnection);
      return;
    }
    ranAgain = true;
    fixture.window->runCommand(cmd::Preview);
  };
  const bool done = runSteps({
      [&] { return previewWindow().currentPicture().width() > 1 && previewCommand()->isEnabled(); },
      [&] {
        ++shown;
        previewWindow().close();
        QMetaObject::invokeMethod(&person, runWhenEnabled, Qt::QueuedConnection);
        return true;
      },
      [&] { return ranAgain; },
      [&] { return previewWindow().currentPicture().width() > 1 && previewCommand()->isEnabled(); },
      [&] {
        ++shown;
        previewWindow().close();
        return true;
      },
      [&] { return fixture.window->isEnabled(); },
  });
  ASSERT_TRUE(done);
  EXPECT_EQ(shown, 2);
  EXPECT_TRUE(previewCommand()->isEnabled());
  EXPECT_TRUE(fixture.messages.empty());
}
