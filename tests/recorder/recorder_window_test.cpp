// The recorder's windows. Tests that need a real X server (key grab, the
// see-through area, recording) run in a child of this program that draws
// through X11 on a private virtual server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/command_ids.h"
#include "image/wand.h"
#include "platform/registry.h"
#include "recorder/caption_notice_window.h"
#include "recorder/colour_window.h"
#include "recorder/display_session.h"
#include "recorder/fake_shortcuts_portal.h"
#include "recorder/global_keys.h"
#include "recorder/recorder_window.h"
#include "recorder/recording_options_dialog.h"
#include "recorder/recording_save_dialog.h"
#include "recorder/screen_grabber.h"
#include "support/temp_environment.h"
#include "support_gui/screenshots.h"
#include "support_gui/window_fixture.h"
#include "app/margin_dialog.h"
#include "import/video_import_dialog.h"
#include "project/delay_dialog.h"
#include "render/custom_size_dialog.h"
#include "render/progress_dialog.h"
#include "ui/gui_services_qt.h"
#include "ui/main_window.h"
#include "ui/recorder_command_qt.h"

namespace {

// Runs the disabled test `name` of suite RecorderOnX11Child in a child drawing
// through X11; true when it passed.
bool passesOnX11(const std::string& name, const char* scaleFactor = nullptr) {
  if (!haveXServer()) return false;
  const pid_t child = fork();
  if (child == 0) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (scaleFactor) setenv("QT_SCALE_FACTOR", scaleFactor, 1);
    setenv("PELORIN_X_SERVER_READY", "1", 1);
    const std::string filter = "--gtest_filter=RecorderOnX11Child.DISABLED_" + name;
    // The program's real path as argv[0]: a death test starts it again.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    execl(self.c_str(), self.c_str(), "--gtest_also_run_disabled_tests", filter.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string fieldText(QLineEdit* field) { return field->text().toStdString(); }

// Types into a field as a person would: focus, text, focus elsewhere.
void typeAndLeave(QLineEdit* field, const QString& text, QWidget* elsewhere) {
  field->setFocus();
  QApplication::processEvents();
  field->setText(text);
  elsewhere->setFocus();
  QApplication::processEvents();
}

// ---- Without X11 (offscreen) ---------------------------------------------

TEST(RecorderCommand, SaysWhyItCannotRecordWithoutX11) {
  WindowFixture fixture;
  installRecorderCommand(*fixture.window, *fixture.keys);
  fixture.window->runCommand(cmd::ScreenRecorder);
  ASSERT_EQ(fixture.messages.size(), 1u);
  EXPECT_EQ(fixture.messages[0].title, "提示");
  EXPECT_EQ(fixture.messages[0].icon, MessageIcon::Warning);
  EXPECT_NE(fixture.messages[0].text.find("无法打开屏幕录制工具"), std::string::npos);
  EXPECT_NE(fixture.messages[0].text.find("X11"), std::string::npos);
  EXPECT_EQ(screenRecorder(), nullptr);
  EXPECT_TRUE(fixture.window->isEnabled());
}

TEST(RecorderCommand, NamesTheMissingDisplay) {
  ScopedEnvironment environment;
  environment.set("DISPLAY", std::nullopt);
  environment.set("WAYLAND_DISPLAY", "wayland-0");
  const DisplaySession session = detectDisplaySession();
  EXPECT_TRUE(session.wayland);
  EXPECT_FALSE(session.x11Server);
  EXPECT_NE(noXServerText(session).find("Wayland"), std::string::npos);
  EXPECT_TRUE(isWaylandSession("wayland", nullptr));
  EXPECT_TRUE(isWaylandSession("x11", "wayland-1"));
  EXPECT_FALSE(isWaylandSession("x11", ""));
  EXPECT_FALSE(isWaylandSession(nullptr, nullptr));
}

class RecorderWindowTest : public testing::Test {
protected:
  RecorderWindowTest() : recorder(recorderHostFor(*fixture.window)) {
    recorder.show();
    QApplication::processEvents();
  }
  WindowFixture fixture;
  RecorderWindow recorder;
};

// A new recorder captures 440 x 236; 439 wide moves the bar out and keeps
// the capture height; widening brings it back.
TEST_F(RecorderWindowTest, LayoutFollowsTheWidth) {
  EXPECT_EQ(recorder.size(), QSize(440, 263));
  EXPECT_EQ(fieldText(recorder.widthField()), "440");
  EXPECT_EQ(fieldText(recorder.heightField()), "236");
  EXPECT_EQ(recorder.bar()->parentWidget(), &recorder);
  EXPECT_EQ(recorder.bar()->geometry(), QRect(0, 236, 440, 27));
  EXPECT_EQ(recorder.recordButton()->geometry(), QRect(297, 3, 68, 21));

  recorder.resize(439, 263);
  QApplication::processEvents();
  EXPECT_EQ(recorder.size(), QSize(439, 236));
  EXPECT_EQ(recorder.bar()->parentWidget(), recorder.toolWindow());
  EXPECT_TRUE(recorder.toolWindow()->isVisible());
  EXPECT_EQ(fieldText(recorder.heightField()), "236");
  EXPECT_EQ(recorder.recordButton()->geometry(), QRect(300, 3, 68, 21));
  saveScreenshot(*recorder.toolWindow(), "recorder_tool_window");

  recorder.resize(440, 236);
  QApplication::processEvents();
  EXPECT_EQ(recorder.size(), QSize(440, 263));
  EXPECT_FALSE(recorder.toolWindow()->isVisible());
  EXPECT_EQ(recorder.bar()->parentWidget(), &recorder);
}

// Whether `text` shows in full in the field: with the caret moved from its
// start to its end the field does not scroll, so the caret travels the
// text's whole width.
QRect caretRect(QLineEdit* field) { return field->inputMethodQuery(Qt::ImCursorRectangle).toRect(); }

bool showsInFull(QLineEdit* field, const QString& text) {
  field->setText(text);
  field->home(false);
  const int start = caretRect(field).center().x();
  field->end(false);
  const int end = caretRect(field).center().x();
  return end - start >= QFontMetrics(field->font()).horizontalAdvance(text) - 1 &&
         caretRect(field).right() <= field->width();
}

TEST_F(RecorderWindowTest, SizeFieldsShowFourDigitsInFull) {
  recorder.resize(1100, 900);
  QApplication::processEvents();
  EXPECT_EQ(fieldText(recorder.widthField()), "1100");
  for (QLineEdit* field : {recorder.widthField(), recorder.heightField()})
    for (const char* text : {"1280", "8888", "9999"})
      EXPECT_TRUE(showsInFull(field, text)) << text << " in a field " << field->width() << " wide";
  saveScreenshot(*recorder.bar(), "recorder_bar_four_digits");
}

TEST_F(RecorderWindowTest, FieldsCorrectWhatIsTyped) {
  typeAndLeave(recorder.widthField(), "100", recorder.rateField());
  EXPECT_EQ(fieldText(recorder.widthField()), "128");
  EXPECT_EQ(recorder.width(), 128);
  typeAndLeave(recorder.heightField(), "20", recorder.rateField());
  EXPECT_EQ(fieldText(recorder.heightField()), "32");

  typeAndLeave(recorder.rateField(), "45", recorder.widthField());
  EXPECT_EQ(fieldText(recorder.rateField()), "30");
  typeAndLeave(recorder.rateField(), "0", recorder.widthField());
  EXPECT_EQ(fieldText(recorder.rateField()), "30");
  typeAndLeave(recorder.rateField(), "", recorder.widthField());
  EXPECT_EQ(fieldText(recorder.rateField()), "30");
  typeAndLeave(recorder.rateField(), "10", recorder.widthField());
  recorder.rateUp()->click();
  EXPECT_EQ(fieldText(recorder.rateField()), "9");
  recorder.rateDown()->click();
  recorder.rateDown()->click();
  EXPECT_EQ(fieldText(recorder.rateField()), "11");
}

TEST_F(RecorderWindowTest, EnterInTheWidthFieldResizesTheWindow) {
  QLineEdit* field = recorder.widthField();
  field->setFocus();
  QApplication::processEvents();
  field->setText("600");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(field, &enter);
  QApplication::processEvents();
  EXPECT_EQ(recorder.width(), 600);
  EXPECT_EQ(recorder.height(), 263);
  EXPECT_EQ(QApplication::focusWidget(), field);
}

// The Up and Down keys in the rate field work as its arrows: up lowers the
// rate, down raises it, within 1 to 30.
TEST_F(RecorderWindowTest, RateFieldArrowKeysStepAsItsArrowsDo) {
  QLineEdit* rate = recorder.rateField();
  rate->setFocus();
  QApplication::processEvents();
  struct Step {
    const char* before;
    Qt::Key key;
    const char* after;
  };
  for (const Step& step : {Step{"10", Qt::Key_Up, "9"}, Step{"10", Qt::Key_Down, "11"},
                           Step{"1", Qt::Key_Up, "1"}, Step{"30", Qt::Key_Down, "30"},
                           Step{"29", Qt::Key_Down, "30"}}) {
    rate->setText(step.before);
    QKeyEvent press(QEvent::KeyPress, step.key, Qt::NoModifier);
    QApplication::sendEvent(rate, &press);
    EXPECT_EQ(fieldText(rate), step.after) << step.before;
    // The arrow buttons give the same.
    rate->setText(step.before);
    (step.key == Qt::Key_Up ? recorder.rateUp() : recorder.rateDown())->click();
    EXPECT_EQ(fieldText(rate), step.after) << step.before << " by the arrow";
  }
}

TEST(RecordingOptionsDialogTest, FillsFromTheOptionsAndStoresOnConfirm) {
  WindowFixture fixture;
  RecordingOptionsDialog dialog(fixture.window.get());
  RecordingOptions options;
  options.recordFileFormat = 1;
  options.recordJpegQuality = 77;  // not in the list: "90" stays selected
  options.recordMousePointer = 1;
  QTimer::singleShot(0, [&] {
    EXPECT_FALSE(dialog.qualityList()->isVisible());
    EXPECT_TRUE(dialog.pointerBox()->isChecked());
    dialog.formatList()->setCurrentIndex(0);
    EXPECT_TRUE(dialog.qualityList()->isVisible());
    EXPECT_EQ(dialog.qualityList()->currentText(), "90");
    saveScreenshot(dialog, "recording_options_dialog");
    dialog.accept();
  });
  dialog.open(options);
  EXPECT_EQ(options.recordFileFormat, 0);
  EXPECT_EQ(options.recordJpegQuality, 90);
  const RecordingOptions stored = peekRecordingOptions();
  EXPECT_EQ(stored.recordFileFormat, 0);
  EXPECT_EQ(stored.recordJpegQuality, 90);
  EXPECT_EQ(stored.recordMousePointer, 1);

  // A stored 85 selects "85"; PNG confirmed keeps the stored quality;
  // cancelling changes nothing.
  options.recordJpegQuality = 85;
  QTimer::singleShot(0, [&] {
    EXPECT_EQ(dialog.qualityList()->currentText(), "85");
    dialog.formatList()->setCurrentIndex(1);
    dialog.accept();
  });
  dialog.open(options);
  EXPECT_EQ(peekRecordingOptions().recordFileFormat, 1);
  EXPECT_EQ(peekRecordingOptions().recordJpegQuality, 90);
  QTimer::singleShot(0, [&] {
    dialog.pointerBox()->setChecked(false);
    dialog.captionBox()->setChecked(false);
    dialog.reject();
  });
  const RecordingOptions before = options;
  dialog.open(options);
  EXPECT_EQ(options.recordMousePointer, before.recordMousePointer);
  EXPECT_EQ(peekRecordingOptions().recordMousePointer, 1);
}

TEST(RecordingSaveDialogTest, ChoicesResetTheColourList) {
  WindowFixture fixture;
  RecordingSaveDialog dialog(fixture.window.get(), recorderHostFor(*fixture.window));
  Recording recording;
  recording.frames.assign(3, EncodedImage{1});
  recording.framesPerSecond = 10;
  QTimer::singleShot(0, [&] {
    EXPECT_TRUE(dialog.gifChoice()->isChecked());
    EXPECT_EQ(dialog.colourList()->currentText(), "256色");
    dialog.mp4Choice()->click();
    EXPECT_EQ(dialog.colourList()->currentText(), " 默认");
    EXPECT_FALSE(dialog.loopList()->isEnabled());
    EXPECT_FALSE(dialog.uniformityList()->isEnabled());
    EXPECT_TRUE(dialog.colourList()->isEnabled());
    dialog.gifChoice()->click();
    EXPECT_EQ(dialog.colourList()->currentText(), "256色");
    EXPECT_EQ(dialog.loopList()->count(), 10);
    EXPECT_EQ(dialog.loopList()->itemText(3), "   3次");
    saveScreenshot(dialog, "recording_save_dialog");
    dialog.reject();
  });
  EXPECT_FALSE(dialog.open(recording, RecordingOptions{}));
  EXPECT_TRUE(recording.frames.empty());  // closing releases the frames
}

// ---- Through X11 -----------------------------------------------------------

TEST(RecorderOnX11, F9StopsARecording) { EXPECT_TRUE(passesOnX11("F9StopsARecording")); }
TEST(RecorderOnX11, SavesAsGifThenImports) { EXPECT_TRUE(passesOnX11("SavesAsGifThenImports")); }
TEST(RecorderOnX11, WaylandSessionWarnsFirst) { EXPECT_TRUE(passesOnX11("WaylandSessionWarnsFirst")); }
TEST(RecorderOnX11, CaptureAreaShowsWhatLiesUnder) {
  EXPECT_TRUE(passesOnX11("CaptureAreaShowsWhatLiesUnder"));
}
TEST(RecorderOnX11, MaximisedWithoutCaption) { EXPECT_TRUE(passesOnX11("MaximisedWithoutCaption")); }
TEST(RecorderOnX11, ScaledDisplayCapturesPhysicalPixels) {
  EXPECT_TRUE(passesOnX11("ScaledDisplayCapturesPhysicalPixels", "1.25"));
}
TEST(RecorderOnX11, HeldHotkeysEndTheProgram) { EXPECT_TRUE(passesOnX11("HeldHotkeysEndTheProgram")); }
TEST(RecorderOnX11, FixedDialogsOfferNoMinimiseOrMaximiseBox) {
  EXPECT_TRUE(passesOnX11("FixedDialogsOfferNoMinimiseOrMaximiseBox"));
}
TEST(RecorderOnX11, NoMinimiseOrMaximiseBoxWhileRecording) {
  EXPECT_TRUE(passesOnX11("NoMinimiseOrMaximiseBoxWhileRecording"));
}
TEST(RecorderOnX11, F8AndF9ReachTheRecorderItself) {
  EXPECT_TRUE(passesOnX11("F8AndF9ReachTheRecorderItself"));
}
TEST(RecorderOnX11, StopWhileEncodingShowsTheCount) {
  EXPECT_TRUE(passesOnX11("StopWhileEncodingShowsTheCount"));
}
TEST(RecorderOnX11, PortalShortcutsStartAndStopARecording) {
  EXPECT_TRUE(passesOnX11("PortalShortcutsStartAndStopARecording"));
}

const std::vector<uint32_t> Cycle = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00};

// Opens the recorder over (300, 200) with a 440 x 300 capture area, runs
// `whileOpen` once it shows, and returns when the recorder has closed.
void withRecorder(WindowFixture& fixture, const std::function<void(RecorderWindow&)>& whileOpen) {
  installRecorderCommand(*fixture.window, *fixture.keys);
  QTimer::singleShot(300, [&] {
    RecorderWindow* recorder = screenRecorder();
    ASSERT_NE(recorder, nullptr);
    ASSERT_TRUE(recorder->recorderOpen());
    recorder->setGeometry(300, 200, 440, 327);
    QApplication::processEvents();
    whileOpen(*recorder);
  });
  // A recorder that never closes must not hang the run.
  QTimer::singleShot(20000, [] {
    if (screenRecorder()) screenRecorder()->close();
  });
  fixture.window->runCommand(cmd::ScreenRecorder);
}

void pressKey(const char* key) {
  EXPECT_EQ(std::system((std::string("xdotool key ") + key).c_str()), 0);
}
void pressF9() { pressKey("F9"); }

// Lets the event loop run for a while.
void spinEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

TEST(RecorderOnX11Child, DISABLED_F9StopsARecording) {
  WindowFixture fixture;
  ColourWindow picture(300, 200, 440, 300, Cycle, 250);
  Recording kept;
  bool mainHidden = false;
  std::chrono::steady_clock::time_point f8Pressed, recordingEnded;
  withRecorder(fixture, [&](RecorderWindow& recorder) {
    mainHidden = !fixture.window->isVisible();
    const CaptureArea area = recorder.captureAreaNow();
    EXPECT_EQ(area.width, 440);
    EXPECT_EQ(area.height, 300);
    recorder.saveRecording = [&](Recording& recording) { kept = recording; };
    QObject::connect(&recorder, &RecorderWindow::recordingEnded, &recorder, [&] {
      recordingEnded = std::chrono::steady_clock::now();
      QTimer::singleShot(100, &recorder, [&recorder] { recorder.close(); });
    });
    // F8 starts it, from whichever window has the focus.
    fixture.window->activateWindow();
    f8Pressed = std::chrono::steady_clock::now();
    pressKey("F8");
    spinEvents(300);
    EXPECT_TRUE(recorder.recordingActive());
    EXPECT_FALSE(recorder.recordButton()->isEnabled());
    // While recording, F8 is handed on and starts nothing more.
    pressKey("F8");
    QTimer::singleShot(600, [] {
      if (const char* folder = std::getenv("PELORIN_SCREENSHOT_DIR"))
        std::system(("import -window root " + std::string(folder) + "/recorder_on_screen.png").c_str());
    });
    QTimer::singleShot(1500, pressF9);
    // Without F9 the recording would go on; this stops it much later.
    QTimer::singleShot(8000, &recorder, [&recorder] { recorder.stopRecording(); });
  });
  EXPECT_TRUE(mainHidden);
  EXPECT_TRUE(fixture.window->isVisible());
  // F9 comes about 1.8 s after F8; on a busy machine the keys arrive later,
  // so the most frames are one a capture interval while it really ran, plus
  // the first.
  ASSERT_GT(kept.framesPerSecond, 0);
  const auto ranFor = std::chrono::duration_cast<std::chrono::milliseconds>(recordingEnded - f8Pressed);
  const size_t most = static_cast<size_t>(std::max<int64_t>(20, ranFor.count() * kept.framesPerSecond / 1000 + 1));
  EXPECT_GE(kept.frames.size(), 12u);
  EXPECT_LE(kept.frames.size(), most) << ranFor.count() << " ms";
  EXPECT_EQ(kept.width, 440);
  EXPECT_EQ(kept.height, 300);
  // The frames show the picture under the see-through area, not the window.
  int colours = 0;
  uint32_t previous = 0;
  for (const EncodedImage& frame : kept.frames) {
    WandPtr wand = newWand();
    ASSERT_EQ(MagickReadImageBlob(wand.get(), frame.data(), frame.size()), MagickTrue);
    unsigned char rgb[3] = {};
    MagickExportImagePixels(wand.get(), 220, 150, 1, 1, "RGB", CharPixel, rgb);
    const uint32_t colour = (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
    EXPECT_FALSE(rgb[0] > 200 && rgb[1] < 50 && rgb[2] < 50 && colour == 0) << "red key";
    if (colour != previous) ++colours;
    previous = colour;
  }
  EXPECT_GE(colours, 3);
}

TEST(RecorderOnX11Child, DISABLED_SavesAsGifThenImports) {
  WindowFixture fixture;
  fixture.record.settings.gifCompletedAlert = 0;
  ColourWindow picture(300, 200, 440, 300, Cycle, 200);
  const std::string gif = fixture.folder + "/rec.gif";
  fixture.dialogs.saveFileAnswers.push_back(gif);
  int frames = 0;
  withRecorder(fixture, [&](RecorderWindow& recorder) {
    recorder.recordButton()->click();
    QTimer::singleShot(1000, &recorder, [&] {
      recorder.stopRecording();
      // The save dialog opens once the capture has ended.
      QTimer::singleShot(500, [&] {
        auto* dialog = qobject_cast<RecordingSaveDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        frames = static_cast<int>(recorder.lastRecording().frames.size());
        // F8 does not start a new recording while the dialog is open.
        pressKey("F8");
        spinEvents(300);
        EXPECT_FALSE(recorder.recordingActive());
        dialog->saveButton()->click();  // GIF, through its progress window
        dialog->importButton()->click();
      });
    });
  });
  EXPECT_FALSE(screenRecorder()->recorderOpen());
  ASSERT_GE(frames, 8);
  WandPtr back = newWand();
  ASSERT_EQ(MagickReadImage(back.get(), gif.c_str()), MagickTrue);
  EXPECT_EQ(static_cast<int>(MagickGetNumberImages(back.get())), frames);
  EXPECT_EQ(MagickGetImageDelay(back.get()), 10u);
  // The import: numbered files in the WorkFolder, all in the frame list.
  const std::vector<std::string> paths = fixture.framePaths();
  ASSERT_EQ(static_cast<int>(paths.size()), frames);
  for (int i = 0; i < frames; ++i) {
    EXPECT_EQ(paths[i].rfind(fixture.record.paths.workFolder + "/", 0), 0u) << paths[i];
    EXPECT_TRUE(paths[i].ends_with("-" + std::to_string(1001 + i) + ".jpg")) << paths[i];
    EXPECT_TRUE(std::filesystem::exists(paths[i]));
  }
  // Each frame keeps the time it lasted: 0.1 s at 10 a second.
  EXPECT_NEAR(fixture.record.frames.at(0)->delay, 0.1, 1e-5);
}

TEST(RecorderOnX11Child, DISABLED_WaylandSessionWarnsFirst) {
  ScopedEnvironment environment;
  environment.set("XDG_SESSION_TYPE", "wayland");
  WindowFixture fixture;
  installRecorderCommand(*fixture.window, *fixture.keys);
  fixture.answer = ResultCancel;
  fixture.window->runCommand(cmd::ScreenRecorder);
  ASSERT_EQ(fixture.messages.size(), 1u);
  const MessageRequest& warning = fixture.messages[0];
  EXPECT_EQ(warning.title, "提示");
  EXPECT_EQ(warning.icon, MessageIcon::Warning);
  EXPECT_NE(warning.text.find("黑色"), std::string::npos);
  EXPECT_NE(warning.text.find("X11"), std::string::npos);
  EXPECT_EQ(warning.buttonLabels, (std::vector<std::string>{"继续", "取消"}));
  EXPECT_TRUE(screenRecorder() == nullptr || !screenRecorder()->recorderOpen());

  // Going on opens the recorder.
  fixture.answer = ResultOk;
  bool opened = false;
  QTimer::singleShot(300, [&] {
    opened = screenRecorder() && screenRecorder()->recorderOpen();
    if (screenRecorder()) screenRecorder()->close();
  });
  fixture.window->runCommand(cmd::ScreenRecorder);
  EXPECT_TRUE(opened);
  EXPECT_EQ(fixture.messages.size(), 2u);
}

// The capture area is cut out of the window: the screen there shows the
// photograph under the recorder, in the narrow layout with the tool window.
TEST(RecorderOnX11Child, DISABLED_CaptureAreaShowsWhatLiesUnder) {
  WindowFixture fixture;
  const std::string photoPath = makePhoto(fixture.folder, "photo.jpg", 400, 300);
  QImage photo(QString::fromStdString(photoPath));
  ASSERT_FALSE(photo.isNull());
  QLabel picture(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
  picture.setPixmap(QPixmap::fromImage(photo));
  picture.setGeometry(300, 200, 400, 300);
  picture.show();
  spinEvents(200);
  withRecorder(fixture, [&](RecorderWindow& recorder) {
    recorder.setGeometry(300, 200, 400, 327);  // narrow: the bar goes out
    spinEvents(300);
    EXPECT_EQ(recorder.size(), QSize(400, 300));
    EXPECT_TRUE(recorder.toolWindow()->isVisible());
    EXPECT_EQ(fieldText(recorder.widthField()), "400");
    EXPECT_EQ(fieldText(recorder.heightField()), "300");
    const QRect frame = recorder.frameGeometry();
    EXPECT_EQ(recorder.toolWindow()->pos(), QPoint(frame.x(), frame.bottom() + 2));
    if (const char* folder = std::getenv("PELORIN_SCREENSHOT_DIR"))
      std::system(("import -window root " + std::string(folder) + "/recorder_over_photo.png").c_str());
    ScreenGrabber grabber;
    ScreenImage screen;
    ASSERT_TRUE(grabber.grabFrame({300, 200, 400, 300}, false, screen));
    int same = 0, checked = 0;
    for (int y = 5; y < 300; y += 37)
      for (int x = 3; x < 400; x += 41) {
        const QRgb expected = photo.pixel(x, y);
        const uint8_t* got = screen.pixels.data() + (static_cast<size_t>(y) * 400 + x) * 4;
        ++checked;
        if (std::abs(got[2] - qRed(expected)) <= 2 && std::abs(got[1] - qGreen(expected)) <= 2 &&
            std::abs(got[0] - qBlue(expected)) <= 2)
          ++same;
      }
    EXPECT_EQ(same, checked);
    recorder.close();
  });
}

// Maximised with the option on, the recorder loses its caption and covers
// the work area with its bar below it; the notice shows and fades; Esc
// brings the caption back.
TEST(RecorderOnX11Child, DISABLED_MaximisedWithoutCaption) {
  WindowFixture fixture;
  withRecorder(fixture, [&](RecorderWindow& recorder) {
    recorder.options().recordHideCaptionWhenMaximized = 1;
    recorder.showMaximized();
    spinEvents(400);
    EXPECT_TRUE(recorder.captionLessMode());
    EXPECT_TRUE(recorder.notice()->showing());
    const QRect work = recorder.screen()->availableGeometry();
    EXPECT_EQ(recorder.geometry(), QRect(work.x(), work.y(), work.width(), work.height() + 27));
    EXPECT_EQ(recorder.captureAreaNow().height, work.height());
    EXPECT_FALSE(recorder.widthField()->isEnabled());
    spinEvents(2700);  // two seconds, then nine steps of 50 ms
    EXPECT_FALSE(recorder.notice()->showing());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&recorder, &escape);
    spinEvents(300);
    EXPECT_FALSE(recorder.captionLessMode());
    EXPECT_FALSE(recorder.windowFlags() & Qt::FramelessWindowHint);
    recorder.close();
  });
}

// With the display scaled by 1.25 the fields are disabled and show the
// physical size captured; the area read is the one under the window.
TEST(RecorderOnX11Child, DISABLED_ScaledDisplayCapturesPhysicalPixels) {
  WindowFixture fixture;
  withRecorder(fixture, [&](RecorderWindow& recorder) {
    recorder.setGeometry(100, 100, 400, 327);  // logical; narrow, so 400 x 300
    spinEvents(300);
    ASSERT_EQ(recorder.size(), QSize(400, 300));
    EXPECT_FALSE(recorder.widthField()->isEnabled());
    EXPECT_FALSE(recorder.heightField()->isEnabled());
    EXPECT_EQ(fieldText(recorder.widthField()), "498");
    EXPECT_EQ(fieldText(recorder.heightField()), "373");
    const CaptureArea area = recorder.captureAreaNow();
    EXPECT_EQ(area.x, 126);
    EXPECT_EQ(area.y, 126);
    EXPECT_EQ(area.width, 498);
    EXPECT_EQ(area.height, 373);
    recorder.close();
  });
}

// Another program holds F8 or F9: the recorder says so and the program ends
// with exit code 0.
TEST(RecorderOnX11Child, DISABLED_HeldHotkeysEndTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child ends through the program's own exit, past every destructor:
  // its folders go inside one that this process removes.
  TempFolder childTemporary;
  ScopedEnvironment environment;
  environment.set("TMPDIR", childTemporary.path());
  EXPECT_EXIT(
      {
        GlobalKeys otherProgram;
        if (!otherProgram.start(GlobalKeys::Handlers{})) std::_Exit(3);
        WindowFixture fixture;
        fixture.services->setMessageHandler([](const MessageRequest& request) {
          std::fprintf(stderr, "[%s] %s\n", request.title.c_str(), request.text.c_str());
          return 1;
        });
        openScreenRecorder(*fixture.window);
        std::_Exit(4);
      },
      testing::ExitedWithCode(0), "\\[提示\\] 无法使用快捷键：F8, F9");
}

}  // namespace

constexpr long DecorMinimise = 1 << 5;
constexpr long DecorMaximise = 1 << 6;

// What a window's frame asks of the window manager: its _MOTIF_WM_HINTS
// (flags, functions, decorations; minimise 1 << 5 and maximise 1 << 6 among
// the decorations), read from the X server.
std::vector<long> motifHints(QWidget& window) {
  const std::string command = "xprop -id " + std::to_string(window.winId()) + " _MOTIF_WM_HINTS";
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    ::pclose(pipe);
  }
  std::vector<long> values;
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return values;
  const std::string rest = text.substr(equals + 1);
  for (size_t at = 0; at < rest.size();) {
    const size_t comma = rest.find(',', at);
    values.push_back(std::strtol(rest.substr(at, comma - at).c_str(), nullptr, 0));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return values;
}

// The decorations the frame asks for; -1 when they cannot be read.
long motifDecorations(QWidget& window) {
  const std::vector<long> hints = motifHints(window);
  return hints.size() >= 3 ? hints[2] : -1;
}

// Every small fixed-size dialog asks for a frame that moves (and closes,
// where it has a close box) and offers neither minimise nor maximise, and
// its size cannot change.
TEST(RecorderOnX11Child, DISABLED_FixedDialogsOfferNoMinimiseOrMaximiseBox) {
  WindowFixture fixture;
  struct Case {
    const char* name;
    std::unique_ptr<QDialog> dialog;
    bool closeBox;
  };
  std::vector<Case> cases;
  cases.push_back({"设置帧延迟", std::make_unique<DelayDialog>(fixture.window.get()), true});
  cases.push_back({"custom size", std::make_unique<CustomSizeDialog>(fixture.window.get()), true});
  cases.push_back({"margins", std::make_unique<MarginDialog>(fixture.window.get()), true});
  cases.push_back({"progress", std::make_unique<ProgressDialog>(fixture.window.get()), false});
  cases.push_back({"recording options", std::make_unique<RecordingOptionsDialog>(fixture.window.get()), false});
  cases.push_back({"recording save",
                   std::make_unique<RecordingSaveDialog>(fixture.window.get(), recorderHostFor(*fixture.window)),
                   true});
  cases.push_back({"video import", std::make_unique<VideoImportDialog>(fixture.window.get(), ImportTarget{}), false});
  constexpr long FlagFunctions = 1 << 0, FunctionAll = 1 << 0, FunctionMinimise = 1 << 3,
                 FunctionMaximise = 1 << 4, FunctionClose = 1 << 5;
  for (Case& c : cases) {
    c.dialog->show();
    spinEvents(100);
    const std::vector<long> hints = motifHints(*c.dialog);
    ASSERT_GE(hints.size(), 3u) << c.name;
    EXPECT_TRUE(hints[0] & FlagFunctions) << c.name << ": the window manager would offer everything";
    EXPECT_FALSE(hints[1] & (FunctionAll | FunctionMinimise | FunctionMaximise)) << c.name << " " << hints[1];
    EXPECT_EQ((hints[1] & FunctionClose) != 0, c.closeBox) << c.name;
    EXPECT_FALSE(hints[2] & (DecorMinimise | DecorMaximise)) << c.name << " " << hints[2];
    EXPECT_EQ(c.dialog->minimumSize(), c.dialog->maximumSize()) << c.name;
    if (const char* folder = std::getenv("PELORIN_SCREENSHOT_DIR"))
      std::system(("import -window root '" + std::string(folder) + "/dialog-" + std::to_string(&c - cases.data()) +
                   ".png'").c_str());
    c.dialog->hide();
    spinEvents(50);
    // Shown again, it asks the same.
    c.dialog->show();
    spinEvents(100);
    EXPECT_EQ(motifHints(*c.dialog), hints) << c.name;
    c.dialog->hide();
  }
}

TEST(RecorderOnX11Child, DISABLED_NoMinimiseOrMaximiseBoxWhileRecording) {
  WindowFixture fixture;
  long before = -1, during = -1, after = -1;
  Qt::WindowFlags flagsDuring;
  QPoint placeBefore, placeDuring;
  withRecorder(fixture, [&](RecorderWindow& recorder) {
    recorder.saveRecording = [](Recording&) {};
    spinEvents(200);
    before = motifDecorations(recorder);
    placeBefore = recorder.pos();
    recorder.recordButton()->click();
    spinEvents(400);
    during = motifDecorations(recorder);
    flagsDuring = recorder.windowFlags();
    placeDuring = recorder.pos();
    EXPECT_TRUE(recorder.isVisible());
    if (const char* folder = std::getenv("PELORIN_SCREENSHOT_DIR"))
      std::system(("import -window root " + std::string(folder) + "/recorder_recording.png").c_str());
    recorder.stopRecording();
    spinEvents(600);
    after = motifDecorations(recorder);
    EXPECT_TRUE(recorder.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(recorder.windowFlags() & Qt::WindowMaximizeButtonHint);
    recorder.close();
  });
  ASSERT_GE(before, 0);
  EXPECT_TRUE(before & DecorMinimise) << before;
  EXPECT_TRUE(before & DecorMaximise) << before;
  EXPECT_FALSE(during & DecorMinimise) << during;
  EXPECT_FALSE(during & DecorMaximise) << during;
  EXPECT_FALSE(flagsDuring & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flagsDuring & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flagsDuring & Qt::WindowCloseButtonHint);
  EXPECT_EQ(placeDuring, placeBefore);  // the window stayed where it was
  EXPECT_TRUE(after & DecorMinimise) << after;
  EXPECT_TRUE(after & DecorMaximise) << after;
}

// Where the desktop hands keys only to the focused window (Wayland), F8
// and F9 pressed in the recorder, a field of its bar included, start and
// stop the recording; in the narrow layout its tool window takes them too.
TEST(RecorderOnX11Child, DISABLED_F8AndF9ReachTheRecorderItself) {
  WindowFixture fixture;
  std::vector<bool> startedBy, stoppedBy;
  withRecorder(fixture, [&](RecorderWindow& recorder) {
    recorder.saveRecording = [](Recording&) {};
    for (bool narrow : {false, true}) {
      if (narrow) recorder.resize(400, recorder.height());
      spinEvents(200);
      QKeyEvent f8(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
      QApplication::sendEvent(recorder.widthField(), &f8);
      spinEvents(300);
      startedBy.push_back(recorder.recordingActive());
      QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
      QApplication::sendEvent(recorder.rateField(), &f9);
      for (int i = 0; i < 50 && recorder.recordingActive(); ++i) spinEvents(100);
      stoppedBy.push_back(!recorder.recordingActive());
      if (recorder.recordingActive()) recorder.stopRecording();
    }
    recorder.close();
  });
  EXPECT_EQ(startedBy, (std::vector<bool>{true, true}));
  EXPECT_EQ(stoppedBy, (std::vector<bool>{true, true}));
}

// The encoders fall behind on purpose: after the stop the label counts the
// grabs encoded in place of the two buttons, and the recording handed on
// holds every frame grabbed.
TEST(RecorderOnX11Child, DISABLED_StopWhileEncodingShowsTheCount) {
  WindowFixture fixture;
  ColourWindow picture(300, 200, 440, 300, Cycle, 250);
  Recording kept;
  std::vector<QString> labels;
  bool buttonsHidden = false, buttonsBack = false;
  withRecorder(fixture, [&](RecorderWindow& recorder) {
    recorder.encodingFrame = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(400)); };
    recorder.rateField()->setText("30");
    recorder.saveRecording = [&](Recording& recording) {
      kept = recording;
      buttonsBack = recorder.recordButton()->isVisible() && recorder.stopButton()->isVisible();
    };
    QObject::connect(&recorder, &RecorderWindow::recordingEnded, &recorder, [&] {
      QTimer::singleShot(100, &recorder, [&recorder] { recorder.close(); });
    });
    recorder.recordButton()->click();
    spinEvents(1200);
    recorder.stopRecording();
    for (int i = 0; i < 400 && recorder.recordingActive(); ++i) {
      spinEvents(30);
      const QString text = recorder.elapsedLabel()->text();
      if (text.startsWith(QString::fromUtf8("编码中"))) {
        if (labels.empty()) {
          buttonsHidden = !recorder.recordButton()->isVisible() && !recorder.stopButton()->isVisible();
          if (const char* folder = std::getenv("PELORIN_SCREENSHOT_DIR"))
            std::system(("import -window root " + std::string(folder) + "/recorder_encoding.png").c_str());
        }
        if (labels.empty() || labels.back() != text) labels.push_back(text);
      }
    }
  });
  ASSERT_GE(kept.frames.size(), 8u);
  for (const EncodedImage& frame : kept.frames) EXPECT_FALSE(frame.empty());
  ASSERT_GE(labels.size(), 2u);
  const QString total = QString(" / %1").arg(kept.frames.size());
  for (const QString& label : labels) EXPECT_TRUE(label.endsWith(total)) << label.toStdString();
  EXPECT_TRUE(buttonsHidden);
  EXPECT_TRUE(buttonsBack);
}

// On a Wayland desktop whose portal offers global shortcuts, the recorder
// binds F8 and F9 there: a press that the portal hands on starts and stops
// the recording as the keys do, and closing the recorder ends the session.
TEST(RecorderOnX11Child, DISABLED_PortalShortcutsStartAndStopARecording) {
  PrivateSessionBus bus;
  ASSERT_TRUE(bus.running()) << "dbus-daemon could not start a session bus";
  FakeShortcutsPortal portal(bus.address(), {});
  ASSERT_TRUE(portal.ready());
  ScopedEnvironment environment;
  environment.set("XDG_SESSION_TYPE", "wayland");
  WindowFixture fixture;
  ColourWindow picture(300, 200, 440, 300, Cycle, 250);
  Recording kept;
  bool bound = false, startedByPortal = false, closedWhileOpen = true;
  withRecorder(fixture, [&](RecorderWindow& recorder) {
    recorder.saveRecording = [&](Recording& recording) { kept = recording; };
    QObject::connect(&recorder, &RecorderWindow::recordingEnded, &recorder, [&] {
      QTimer::singleShot(100, &recorder, [&recorder] { recorder.close(); });
    });
    bound = portal.waitFor([](const FakeShortcutsPortal::Seen& s) { return s.bound.size() == 2; });
    closedWhileOpen = !portal.seen().closed.empty();
    portal.press("record");
    for (int i = 0; i < 100 && !recorder.recordingActive(); ++i) spinEvents(50);
    startedByPortal = recorder.recordingActive();
    QTimer::singleShot(1500, [&portal] { portal.press("stop"); });
    // Without the portal's stop the recording would go on; this ends it later.
    QTimer::singleShot(10000, &recorder, [&recorder] { recorder.stopRecording(); });
  });
  EXPECT_TRUE(bound);
  EXPECT_FALSE(closedWhileOpen);
  EXPECT_TRUE(startedByPortal);
  EXPECT_GE(kept.frames.size(), 8u);
  EXPECT_LE(kept.frames.size(), 60u) << "the portal's stop did not end the recording";
  const FakeShortcutsPortal::Seen seen = portal.seen();
  ASSERT_EQ(seen.sessions.size(), 1u);
  EXPECT_TRUE(portal.waitFor([](const FakeShortcutsPortal::Seen& s) { return !s.closed.empty(); }));
  EXPECT_EQ(portal.seen().closed, seen.sessions);
  // Drawn through X11, the recorder needs no word about the keys: only the
  // warning of a desktop without screen casts was shown.
  ASSERT_EQ(fixture.messages.size(), 1u);
  EXPECT_EQ(fixture.messages[0].text, tx(recorder_texts::WaylandWarning));
}
