// The progress window of the long exports ("处理进度"): a bar, a stop button
// and a status line. run() starts the job on a worker thread and runs a
// modal loop with the owner disabled until the job reports its end; the
// worker reaches the dialog only through queued calls.
#pragma once

#include <QDialog>
#include <functional>

#include "common/job_runner.h"

class QLabel;
class QProgressBar;
class QPushButton;

class ProgressDialog : public QDialog {
  Q_OBJECT
public:
  // Disables and re-enables the owner for the time of a run; the default
  // disables the owner widget itself.
  using OwnerLock = std::function<void(bool running)>;

  explicit ProgressDialog(QWidget* owner, OwnerLock ownerLock = {});
  ~ProgressDialog() override;

  // Runs `job` with `total` frames; returns its outcome once the worker has
  // ended. `stop` is the job's stop request, set by the stop button.
  JobOutcome run(int total, StopFlag& stop, const JobBody& job);
  // run() as a JobRunner for the export commands.
  JobRunner runner();
  bool running() const { return running_; }

  QProgressBar* bar() const { return bar_; }
  QPushButton* stopButton() const { return stopButton_; }
  QLabel* statusLine() const { return statusLine_; }

  // Called through the worker's sink, on the user-interface thread.
  void showText(const QString& text);
  void showPosition(int position);
  void enableStop(bool enabled);
  void finishRun(JobOutcome outcome);

protected:
  void reject() override;  // Esc and the close box do not end a run
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void stopClicked();
  void centreOnScreen();

  QWidget* owner_;
  OwnerLock ownerLock_;
  QProgressBar* bar_;
  QPushButton* stopButton_;
  QLabel* statusLine_;
  StopFlag* stop_ = nullptr;
  bool running_ = false;
  bool closeOwnerAfterRun_ = false;
  JobOutcome outcome_ = JobOutcome::Finished;
  std::function<void()> quitLoop_;
};
