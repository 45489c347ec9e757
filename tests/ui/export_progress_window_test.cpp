// Under a real X server: a GIF export of 100 frames through the main window,
// with the progress window's bar moving and the main window still painting
// and answering its event loop while the worker runs.
#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "common/command_ids.h"
#include "platform/file_helpers.h"
#include "render/progress_dialog.h"
#include "support/image_fixtures.h"
#include "support/private_x_server.h"
#include "support/run_program.h"
#include "support_gui/window_fixture.h"
#include "ui/frame_list_view_qt.h"
#include "ui/gui_services_qt.h"
#include "ui/job_commands_qt.h"
#include "ui/main_window.h"

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
  // Only ever grows; the poll below reads it before and after a repaint and uses the difference.
  int paints = 0;

protected:
  // Returning false passes the event on, so the watched widget still paints; returning true would
  // swallow the paint that is being counted.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

// Runs in two processes. The first starts this same program again, filtered to this one test, with
// the xcb platform and a marker variable set, and judges it by its status and output. The second,
// which sees the marker, does the export and the measuring.
TEST(ExportUnderX, HundredFramesWithAMovingBarAndAnAnsweringWindow) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (the test command starts one)";
  // Without the marker check the child would start a further child, and so on without end.
  if (!std::getenv("PELORIN_EXPORT_ON_X")) {
    usePrivateXServer();
    ProgramPlace place;
    place.captureFolder = makeTestFolder();
    place.environment = {"QT_QPA_PLATFORM=xcb", "PELORIN_EXPORT_ON_X=1"};
    const ProgramRun run = runProgram(
        {"/proc/self/exe", "--gtest_filter=ExportUnderX.HundredFramesWithAMovingBarAndAnAnsweringWindow"},
        place);
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    // Status 0 alone is not enough: a skipped test or a filter that matches nothing also ends with
    // 0, but then the summary says 0 tests passed.
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    return;
  }
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  WindowFixture f;
  f.answer = ResultCancel;  // the completion prompt: "否"
  std::vector<std::string> photos;
  for (int i = 0; i < 10; ++i)
    photos.push_back(makePhoto(f.folder, "p" + std::to_string(i) + ".jpg", 480, 360));
  std::vector<std::string> hundred;
  // Ten files are enough for a hundred frames: entries 0, 10, 20 and so on share one path.
  for (int i = 0; i < 100; ++i) hundred.push_back(photos[i % 10]);
  f.addThroughDialog(hundred, cmd::AddImages);
  ASSERT_EQ(f.record.frames.count(), 100);
  f.record.output.width = 480;
  f.record.output.height = 360;
  f.dialogs.saveFileAnswers.push_back(f.folder + "/hundred.gif");

  ProgressDialog& progress = *progressDialogOf(*f.window);
  PaintCounter painted;
  f.window->frameListView()->viewport()->installEventFilter(&painted);
  std::vector<int> barValues;
  int ticksWhileRunning = 0;
  int paintsWhileRunning = 0;
  bool windowDisabled = false;
  bool shot = false;
  QTimer poll;
  // Runs from the event loop that turns inside runCommand below. Ticks outside the run are
  // dropped, so each number counted here proves that the loop answered during the export.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!progress.running()) return;
    ++ticksWhileRunning;
    windowDisabled = windowDisabled || !f.window->clientArea()->isEnabled();
    const int value = progress.bar()->value();
    // Keeps a value only when it differs from the last one: 0, 0, 12, 12, 30 is stored as 0, 12,
    // 30. The strict comparison at the end therefore fails only when the bar goes back.
    if (barValues.empty() || barValues.back() != value) barValues.push_back(value);
    // Ask the main window to paint again, as an uncovered window would.
    const int before = painted.paints;
    // repaint() paints before it returns, where update() would only queue the event, so the
    // difference on the next line belongs to this call.
    f.window->frameListView()->viewport()->repaint();
    paintsWhileRunning += painted.paints - before;
    if (!shot && value > 40) {
      shot = true;
      if (const char* folder = std::getenv("PELORIN_SCREENSHOT_DIR"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString(folder) + "/export_progress.png");
    }
  });
  // Has to start before the command, which comes back only when the export is over.
  poll.start(15);
  f.window->runCommand(cmd::ExportGif);
  poll.stop();

  EXPECT_TRUE(fileExists(f.folder + "/hundred.gif"));
  EXPECT_TRUE(windowDisabled);
  EXPECT_TRUE(f.window->clientArea()->isEnabled());
  // The bar moved through several positions, always forwards.
  EXPECT_GE(barValues.size(), 3u) << barValues.size();
  for (size_t i = 1; i < barValues.size(); ++i) EXPECT_GT(barValues[i], barValues[i - 1]);
  EXPECT_GE(ticksWhileRunning, 3);
  EXPECT_GE(paintsWhileRunning, 3);
  std::cout << "bar positions seen: " << barValues.size() << ", event-loop ticks during the run: "
            << ticksWhileRunning << ", main-window repaints: " << paintsWhileRunning << "\n";
}
