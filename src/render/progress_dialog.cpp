/*
 * Runs a job on a worker thread while the caller waits in a nested event loop that keeps the
 * dialog responsive. Progress comes back through QueuedSink as events on the dialog's thread;
 * complete() leads to finishRun(), which stores the outcome and quits the loop. The job must
 * therefore call complete(), or run() does not return. Stopping goes the other way: the button, or
 * closing the owner, sets the shared StopFlag, which the job has to notice itself.
 */
#include "render/progress_dialog.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <system_error>
#include <thread>

#include "common/services.h"
#include "common/text.h"
#include "common/thread_start.h"
#include "common/translation.h"
#include "platform/window_frame_qt.h"

namespace {

const char* const StopText = N_("停止");
const char* const StoppingText = N_("停止中...");

// The worker's view of the dialog: every call is queued onto the dialog's
// thread, so no widget is touched from the worker.
class QueuedSink : public ProgressSink {
public:
  explicit QueuedSink(ProgressDialog* dialog) : dialog_(dialog) {}
  void setRange(int total) override {
    post([total](ProgressDialog* d) { d->bar()->setRange(0, total); });
  }
  void setText(const std::string& text) override {
    QString value = QString::fromStdString(text);
    post([value](ProgressDialog* d) { d->showText(value); });
  }
  void setPosition(int position) override {
    post([position](ProgressDialog* d) { d->showPosition(position); });
  }
  void setStopEnabled(bool enabled) override {
    post([enabled](ProgressDialog* d) { d->enableStop(enabled); });
  }
  void complete(JobOutcome outcome) override {
    post([outcome](ProgressDialog* d) { d->finishRun(outcome); });
  }

private:
  // The values are captured by copy because the worker goes on before the call is delivered. The
  // QPointer turns the call into nothing if the dialog is gone by then.
  void post(std::function<void(ProgressDialog*)> call) {
    QPointer<ProgressDialog> dialog = dialog_;
    QMetaObject::invokeMethod(
        dialog_, [dialog, call] { if (dialog) call(dialog); }, Qt::QueuedConnection);
  }
  ProgressDialog* dialog_;
};

}  // namespace

ProgressDialog::ProgressDialog(QWidget* owner, OwnerLock ownerLock)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint),
      owner_(owner),
      ownerLock_(std::move(ownerLock)) {
  setWindowTitle(tx("处理进度"));
  setFixedSize(353, 82);
  askFixedDialogFrame(*this, /*closeBox=*/false);
  // No key, click or shortcut reaches another window while a worker reads
  // the project; those windows still paint.
  setWindowModality(Qt::ApplicationModal);
  bar_ = new QProgressBar(this);
  bar_->setGeometry(16, 22, 239, 23);
  bar_->setTextVisible(false);
  // Qt shows a range of 0 to 0 as a busy bar; run() sets the real total.
  bar_->setRange(0, 0);
  stopButton_ = new QPushButton(tx(StopText), this);
  stopButton_->setGeometry(265, 21, 66, 25);
  // Buttons in a QDialog are auto-default, so Enter could otherwise press the stop button.
  stopButton_->setAutoDefault(false);
  statusLine_ = new QLabel(tx("共 0 张图片，正在处理第 0 张。"), this);
  statusLine_->setGeometry(16, 55, 318, 21);
  connect(stopButton_, &QPushButton::clicked, this, &ProgressDialog::stopClicked);
  if (!ownerLock_) {
    ownerLock_ = [this](bool running) {
      if (owner_) owner_->setEnabled(!running);
    };
  }
}

ProgressDialog::~ProgressDialog() = default;

// Call it on the dialog's thread. The stop flag is not cleared here, so one still set from an
// earlier run reaches the new job as a stop request.
JobOutcome ProgressDialog::run(int total, StopFlag& stop, const JobBody& job) {
  // The nested loop can bring a second call in while a run is active; it gets Stopped and its job
  // is not started.
  if (running_) return JobOutcome::Stopped;
  // finishRun() restores the button only after a Stopped outcome. A job that finished despite a
  // stop request, or that disabled the button, leaves it to be reset here.
  if (!stopButton_->isEnabled()) {
    stopButton_->setText(tx(StopText));
    stopButton_->setEnabled(true);
  }
  stop_ = &stop;
  bar_->setRange(0, total);
  bar_->setValue(0);
  statusLine_->setText(QString::fromStdString(format(tx("共 %d 张图片，正在处理第 1 张。"), total)));
  running_ = true;
  closeOwnerAfterRun_ = false;
  QEventLoop loop;
  quitLoop_ = [&loop] { loop.quit(); };

  auto sink = std::make_shared<QueuedSink>(this);
  std::thread worker;
  try {
    // The job and the sink are copied into the thread; the stop flag is held by reference, which
    // lasts because the worker is joined before run() returns.
    worker = std::thread([job, sink, &stop] { job(*sink, stop); });
  } catch (const std::system_error&) {
    // Cleared first, since a running_ left true would make every later run() return at once.
    running_ = false;
    threadStartFailed();
  }

  ownerLock_(true);
  setEnabled(true);  // a window child of the disabled owner stays usable
  if (owner_) owner_->installEventFilter(this);
  centreOnScreen();
  show();
  raise();
  activateWindow();
  // A short job may end before this line; its complete() is a queued event, so the quit is not
  // lost.
  loop.exec();
  // The job may still be returning after complete(), and destroying a joinable std::thread would
  // terminate the program.
  worker.join();

  if (owner_) owner_->removeEventFilter(this);
  ownerLock_(false);
  if (owner_) owner_->raise();
  hide();
  running_ = false;
  stop_ = nullptr;
  // The function refers to the local loop, which ends with this call.
  quitLoop_ = nullptr;
  // Deferred until control is back in an event loop, after run() has returned. With the filter
  // removed, the close event now reaches the owner; using the owner as context drops the call if
  // it is destroyed first.
  if (closeOwnerAfterRun_ && owner_) QTimer::singleShot(0, owner_, [owner = owner_] { owner->close(); });
  return outcome_;
}

// The runner captures this dialog by pointer, so the dialog must outlive it.
JobRunner ProgressDialog::runner() {
  return [this](int total, StopFlag& stop, const JobBody& job) { return run(total, stop, job); };
}

void ProgressDialog::showText(const QString& text) { statusLine_->setText(text); }

void ProgressDialog::showPosition(int position) { bar_->setValue(position); }

void ProgressDialog::enableStop(bool enabled) { stopButton_->setEnabled(enabled); }

void ProgressDialog::finishRun(JobOutcome outcome) {
  outcome_ = outcome;
  if (outcome == JobOutcome::Stopped) {
    stopButton_->setText(tx(StopText));
    stopButton_->setEnabled(true);
  }
  if (quitLoop_) quitLoop_();
}

void ProgressDialog::reject() {}

// Closing the main window during a run stops the job first and closes the
// window once the worker has ended, so the file being written is never cut.
bool ProgressDialog::eventFilter(QObject* watched, QEvent* event) {
  if (running_ && watched == owner_ && event->type() == QEvent::Close) {
    event->ignore();
    closeOwnerAfterRun_ = true;
    // A disabled button means that a stop was already requested or that the job has switched
    // stopping off. No request is made then, but the owner still closes after the run.
    if (stopButton_->isEnabled()) stopClicked();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void ProgressDialog::stopClicked() {
  stopButton_->setText(tx(StoppingText));
  stopButton_->setEnabled(false);
  if (stop_) stop_->store(1);
}

// Centres within the area left free by task bars and panels. In a 1920 x 1040 area at (0, 0), the
// 353 x 82 dialog goes to (783, 479).
void ProgressDialog::centreOnScreen() {
  QScreen* screen = owner_ && owner_->screen() ? owner_->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect area = screen->availableGeometry();
  move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}
