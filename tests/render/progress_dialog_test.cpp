// The progress window around a job on a worker thread: texts, bar and stop
// button as the worker reports them, the owner disabled for the run, and a
// close of the owner during a run.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "render/progress_dialog.h"
#include "support_gui/screenshots.h"

namespace {

// A job that reports each frame and then waits (without a time limit
// hidden in it) for the test to let it go on or to stop it.
struct SteppedJob {
  std::atomic<int> allowed{0};
  std::atomic<int> done{0};
  int total = 5;
  JobOutcome operator()(ProgressSink& sink, StopFlag& stop) {
    for (int n = 1; n <= total; ++n) {
      while (allowed.load() < n && !stop.load()) std::this_thread::yield();
      if (stop.load()) {
        sink.complete(JobOutcome::Stopped);
        return JobOutcome::Stopped;
      }
      sink.setText("处理图片: " + std::to_string(n) + " / " + std::to_string(total));
      sink.setPosition(n);
      done = n;
    }
    sink.complete(JobOutcome::Finished);
    return JobOutcome::Finished;
  }
};

// Waits for a condition while the event loop runs.
template <typename Condition>
bool waitFor(Condition condition) {
  return QTest::qWaitFor(condition, 10000);
}

}  // namespace

TEST(ProgressDialog, ShowsTheWorkerProgressAndFinishes) {
  QWidget owner;
  owner.show();
  ProgressDialog dialog(&owner);
  EXPECT_EQ(dialog.windowTitle(), "处理进度");
  EXPECT_EQ(dialog.statusLine()->text(), "共 0 张图片，正在处理第 0 张。");
  SteppedJob job;
  StopFlag stop{0};
  std::vector<int> seen;
  bool ownerDisabled = false, dialogEnabled = false;
  QTimer::singleShot(0, [&] {
    ownerDisabled = !owner.isEnabled();
    dialogEnabled = dialog.isEnabled() && dialog.stopButton()->isEnabled();
    EXPECT_EQ(dialog.statusLine()->text(), "共 5 张图片，正在处理第 1 张。");
    EXPECT_EQ(dialog.bar()->maximum(), 5);
    for (int n = 1; n <= 5; ++n) {
      job.allowed = n;
      EXPECT_TRUE(waitFor([&] { return dialog.bar()->value() == n; })) << n;
      seen.push_back(dialog.bar()->value());
      if (n == 3) saveScreenshot(dialog, "progress_dialog");
    }
  });
  JobOutcome outcome = dialog.run(5, stop, std::ref(job));
  EXPECT_EQ(outcome, JobOutcome::Finished);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(dialogEnabled);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(dialog.statusLine()->text(), "处理图片: 5 / 5");
  EXPECT_TRUE(owner.isEnabled());
  EXPECT_FALSE(dialog.isVisible());
}

TEST(ProgressDialog, StopShowsStoppingUntilTheWorkerEnds) {
  QWidget owner;
  ProgressDialog dialog(&owner);
  SteppedJob job;
  StopFlag stop{0};
  QTimer::singleShot(0, [&] {
    job.allowed = 2;
    ASSERT_TRUE(waitFor([&] { return job.done.load() == 2; }));
    QTest::mouseClick(dialog.stopButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.stopButton()->text(), "停止中...");
    EXPECT_FALSE(dialog.stopButton()->isEnabled());
    EXPECT_EQ(stop.load(), 1);
  });
  EXPECT_EQ(dialog.run(5, stop, std::ref(job)), JobOutcome::Stopped);
  EXPECT_EQ(dialog.stopButton()->text(), "停止");
  EXPECT_TRUE(dialog.stopButton()->isEnabled());
  // A worker that disabled the button leaves it disabled; the next run
  // starts with it enabled.
  auto disabling = [](ProgressSink& sink, StopFlag&) {
    sink.setStopEnabled(false);
    sink.complete(JobOutcome::Finished);
    return JobOutcome::Finished;
  };
  StopFlag again{0};
  dialog.run(1, again, disabling);
  EXPECT_FALSE(dialog.stopButton()->isEnabled());
  bool enabledAtStart = false;
  QTimer::singleShot(0, [&] {
    enabledAtStart = dialog.stopButton()->isEnabled() && dialog.stopButton()->text() == "停止";
  });
  SteppedJob second;
  QTimer::singleShot(0, [&] { second.allowed = 5; });
  EXPECT_EQ(dialog.run(5, again, std::ref(second)), JobOutcome::Finished);
  EXPECT_TRUE(enabledAtStart);
}

TEST(ProgressDialog, EscapeDoesNotEndARun) {
  ProgressDialog dialog(nullptr);
  SteppedJob job;
  job.total = 1;
  StopFlag stop{0};
  QTimer::singleShot(0, [&] {
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    EXPECT_TRUE(dialog.running());
    job.allowed = 1;
  });
  EXPECT_EQ(dialog.run(1, stop, std::ref(job)), JobOutcome::Finished);
}

TEST(ProgressDialog, ClosingTheOwnerStopsTheJobThenCloses) {
  QWidget owner;
  owner.show();
  ProgressDialog dialog(&owner);
  SteppedJob job;
  StopFlag stop{0};
  QTimer::singleShot(0, [&] {
    job.allowed = 1;
    ASSERT_TRUE(waitFor([&] { return job.done.load() == 1; }));
    owner.close();
    EXPECT_TRUE(owner.isVisible());
  });
  EXPECT_EQ(dialog.run(5, stop, std::ref(job)), JobOutcome::Stopped);
  EXPECT_TRUE(waitFor([&] { return !owner.isVisible(); }));
}
