/*
 * Shows the modal window in which a video import is set up, started, watched and stopped. Field
 * edits go through updateEstimate() into state_, and startClicked() checks them, locks the fields
 * and hands state_, workerTarget_ and sink_ by reference to the worker thread. The worker reaches
 * the list through blocking calls on the dialog's thread and the status line and bar through
 * queued ones. Its last queued call runs workerEnded(), which joins the thread and closes the
 * dialog, so prepare(), start and join must come in that order.
 */
#include "import/video_import_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QThread>

#include "common/services.h"
#include "common/translation.h"
#include "platform/window_frame_qt.h"
#include "project/frame_list.h"

namespace {

// Kept untranslated; tx() is applied each time it is shown.
const char* const ReadyText = N_("就绪...");

QString qs(const std::string& text) { return QString::fromStdString(text); }

QLabel* label(QWidget* parent, const char* text, int x, int y, int w, int h = 19) {
  auto* item = new QLabel(text, parent);
  item->setGeometry(x, y, w, h);
  return item;
}

// Holds at most four digits, so 0 to 9999 or empty; a sign or a decimal point cannot be typed.
QLineEdit* numberField(QWidget* parent, int x, int y) {
  auto* field = new QLineEdit(parent);
  field->setGeometry(x, y, 48, 20);
  field->setMaxLength(4);
  field->setAlignment(Qt::AlignCenter);
  field->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), field));
  return field;
}

// Runs `call` on `receiver`'s thread and waits for it, so the worker sees
// the list as the user-interface thread left it.
template <typename Result>
Result onThreadOf(QObject* receiver, const std::function<Result()>& call) {
  // A blocking queued call to the caller's own thread would deadlock, so that case is called
  // directly.
  if (QThread::currentThread() == receiver->thread()) return call();
  Result result{};
  // Capturing by reference is sound only because this call does not return until the lambda has
  // run.
  QMetaObject::invokeMethod(receiver, [&] { result = call(); }, Qt::BlockingQueuedConnection);
  return result;
}

// Carries progress from the worker to the widgets, which only the dialog's thread may touch. Calls
// are queued, so the worker does not wait for painting, and they arrive in the order they were
// posted.
class DialogSink : public ProgressSink {
public:
  explicit DialogSink(VideoImportDialog* dialog) : dialog_(dialog) {}
  void setRange(int total) override {
    post([total](VideoImportDialog* d) { d->bar()->setRange(0, total); });
  }
  void setText(const std::string& text) override {
    // Copied before posting, since `text` may be gone by the time the queued call runs.
    QString value = qs(text);
    post([value](VideoImportDialog* d) { d->statusLine()->setText(value); });
  }
  void setPosition(int position) override {
    post([position](VideoImportDialog* d) { d->bar()->setValue(position); });
  }
  void complete(JobOutcome) override {
    post([](VideoImportDialog* d) { d->workerEnded(); });
  }

private:
  void post(std::function<void(VideoImportDialog*)> call) {
    QPointer<VideoImportDialog> dialog = dialog_;
    QMetaObject::invokeMethod(
        dialog_, [dialog, call] { if (dialog) call(dialog); }, Qt::QueuedConnection);
  }
  VideoImportDialog* dialog_;
};

}  // namespace

VideoImportDialog::VideoImportDialog(QWidget* owner, ImportTarget target)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      target_(std::move(target)),
      sink_(std::make_unique<DialogSink>(this)) {
  setWindowTitle(tx("导入视频"));
  setFixedSize(459, 290);
  askFixedDialogFrame(*this, /*closeBox=*/false);
  buildControls();
  // Kept in a member because the worker holds a reference to it for the whole run.
  workerTarget_ = workerTarget();
}

VideoImportDialog::~VideoImportDialog() {
  // A dialog that goes away during an import waits for its worker, which
  // still reports into it.
  if (worker_.joinable()) {
    // Events must keep running here: the worker may be blocked in onThreadOf() waiting for this
    // very thread, and a bare join would then never return.
    state_.stopRequested = 1;
    while (state_.running) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Once running is cleared the worker only queues its completion, so this join cannot wait on
    // the dialog's thread.
    worker_.join();
  }
}

void VideoImportDialog::buildControls() {
  label(this, tx("视频信息："), 18, 21, 61);
  info_ = new QLineEdit(tx("时长: 00:45:26(2726秒), 尺寸: 672 x 378, 25fps, h264"), this);
  // Sample text, replaced by the probed file's line in prepare().
  info_->setGeometry(80, 17, 352, 20);
  info_->setReadOnly(true);
  info_->setFocusPolicy(Qt::NoFocus);
  label(this, tx("开始时间："), 18, 74, 60);
  start_ = numberField(this, 80, 69);
  label(this, tx("秒"), 132, 74, 18);
  label(this, tx("结束时间："), 167, 74, 60);
  end_ = numberField(this, 229, 69);
  label(this, tx("秒"), 281, 74, 18);
  count_ = label(this, tx("视频帧数：nf"), 312, 74, 119);
  count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label(this, tx("宽度："), 42, 127, 37);
  width_ = numberField(this, 80, 122);
  label(this, tx("高度："), 191, 127, 37);
  height_ = numberField(this, 229, 122);
  label(this, tx("图帧比例："), 18, 180, 60);
  ratio_ = new QComboBox(this);
  ratio_->setGeometry(80, 175, 56, 21);
  // Index i stands for 1/(i + 1); the index itself is what the estimate and the run are given.
  for (int n = 1; n <= 9; ++n) ratio_->addItem(QString("1/%1").arg(n));
  hint_ = label(this, tx("1/n表示每n帧提取1张图片，预计导入n张图片。"), 140, 180, 300);
  bar_ = new QProgressBar(this);
  bar_->setGeometry(18, 231, 260, 21);
  bar_->setTextVisible(false);
  startButton_ = new QPushButton(tx("开始"), this);
  startButton_->setGeometry(289, 230, 66, 23);
  cancelButton_ = new QPushButton(tx("取消"), this);
  cancelButton_->setGeometry(367, 230, 66, 23);
  status_ = label(this, tx(ReadyText), 18, 262, 390);
  setTabOrder(start_, end_);
  setTabOrder(end_, width_);
  setTabOrder(width_, height_);
  setTabOrder(height_, ratio_);
  setTabOrder(ratio_, startButton_);
  setTabOrder(startButton_, cancelButton_);

  auto estimateOnEdit = [this](const QString&) { updateEstimate(); };
  connect(start_, &QLineEdit::textEdited, this, estimateOnEdit);
  connect(end_, &QLineEdit::textEdited, this, estimateOnEdit);
  // Unlike textEdited, this signal also fires when code changes the index.
  connect(ratio_, &QComboBox::currentIndexChanged, this, [this](int) { updateEstimate(); });
  // textEdited comes from typing only, so the field set here does not
  // answer back.
  connect(width_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // An emptied field leaves the other one as it is, so clearing a number to retype it does not
    // put 0 there.
    if (!text.isEmpty())
      height_->setText(QString::number(
          ::heightForWidth(state_.videoWidth, state_.videoHeight, text.toInt())));
  });
  connect(height_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!text.isEmpty())
      width_->setText(QString::number(
          widthForHeight(state_.videoWidth, state_.videoHeight, text.toInt())));
  });
  connect(startButton_, &QPushButton::clicked, this, &VideoImportDialog::startClicked);
  connect(cancelButton_, &QPushButton::clicked, this, &VideoImportDialog::cancelClicked);
}

// Wraps each list callback so that the worker can call it while it runs on the dialog's thread. A
// callback that was not given counts as 0 frames, or does nothing.
ImportTarget VideoImportDialog::workerTarget() {
  ImportTarget target;
  target.frameCount = [this] {
    return onThreadOf<int>(this, [this] { return target_.frameCount ? target_.frameCount() : 0; });
  };
  target.addFrame = [this](const std::string& path, float delay) {
    return onThreadOf<int>(this, [&] { return target_.addFrame ? target_.addFrame(path, delay) : 0; });
  };
  target.refresh = [this] {
    // The returned 0 only gives onThreadOf() a value to store, as it cannot hold void.
    onThreadOf<int>(this, [this] {
      if (target_.refresh) target_.refresh();
      return 0;
    });
  };
  return target;
}

// Gives false while an import runs or when the probe fails; the probe has then shown its own error
// and the dialog should not be opened.
bool VideoImportDialog::prepare(const std::string& videoPath) {
  if (state_.running) return false;
  setInputsEnabled(true);
  cancelButton_->setEnabled(true);
  if (!probeVideo(state_, videoPath)) return false;
  setWindowTitle(qs(videoImportTitle(state_)));
  info_->setText(qs(state_.infoLine));
  width_->setText(QString::number(state_.videoWidth));
  height_->setText(QString::number(state_.videoHeight));
  start_->clear();
  end_->clear();
  {
    // Index 4 is 1/5. The signal is silenced and the estimate made once below, which also covers
    // an index that was already 4 and would give no signal.
    QSignalBlocker quiet(ratio_);
    ratio_->setCurrentIndex(4);
  }
  updateEstimate();
  // Not 0 to 0, which Qt draws as a busy indicator.
  bar_->setRange(0, 1);
  bar_->setValue(0);
  status_->setText(tx(ReadyText));
  startButton_->setDefault(true);
  cancelButton_->setDefault(false);
  // An auto-default button becomes the default when focused; without this, Enter could cancel
  // instead of start.
  cancelButton_->setAutoDefault(false);
  return true;
}

void VideoImportDialog::updateEstimate() {
  const ImportEstimate estimate = updateImportEstimate(
      state_, start_->text().toStdString(), end_->text().toStdString(), ratio_->currentIndex());
  count_->setText(qs(estimate.countText));
  hint_->setText(qs(estimate.hintText));
}

bool VideoImportDialog::event(QEvent* event) {
  // The start field is disabled during an import, so activation then leaves the focus alone.
  if (event->type() == QEvent::WindowActivate && start_->isEnabled()) start_->setFocus();
  return QDialog::event(event);
}

void VideoImportDialog::startClicked() {
  if (state_.running) return;
  const int rows = target_.frameCount ? target_.frameCount() : 0;
  const StartCheck check =
      checkImportStart(state_, width_->text().toStdString(), height_->text().toStdString(), rows);
  if (!check.ok) {
    showMessage(check.message, tx(titles::Notice), MessageIcon::Warning);
    if (check.focus == ImportField::Width) width_->setFocus();
    if (check.focus == ImportField::Height) height_->setFocus();
    return;
  }
  prepareImportRun(state_, check.width, check.height, ratio_->currentIndex());
  bar_->setRange(0, state_.estimate);
  bar_->setValue(0);
  // Also protects the worker: an edit would make updateEstimate() write startSec, estimate and
  // importLimit while the worker reads them.
  setInputsEnabled(false);
  // Assigning over a thread that is still joinable ends the program; workerEnded() joins the
  // previous one before it enables Start again.
  worker_ = startVideoImport(state_, workerTarget_, *sink_);
}

void VideoImportDialog::cancelClicked() {
  if (state_.running) {
    // The question runs its own event loop, so a second Cancel or close request can arrive while
    // it is open.
    if (askingStop_) return;
    askingStop_ = true;
    const bool stop = confirmStopImport(state_);
    askingStop_ = false;
    // The dialog closes after the question it owns, never from under it.
    if (endedWhileAsking_) {
      // askingStop_ is already false here, so this call does the closing that was put off and
      // clears endedWhileAsking_.
      workerEnded();
      return;
    }
    // The stop is already requested; the button stays off until workerEnded().
    if (stop) cancelButton_->setEnabled(false);
    return;
  }
  closeVideoImport(state_);
  // Qualified on purpose: this class's reject() calls back into cancelClicked() and would recurse.
  QDialog::reject();
}

// A close request while the worker runs asks to stop, like Cancel: the
// dialog only goes once the worker has let go of the decoding state.
void VideoImportDialog::reject() { cancelClicked(); }

void VideoImportDialog::workerEnded() {
  // With the stop question open, only a note is left; cancelClicked() calls again once the
  // question has closed.
  endedWhileAsking_ = askingStop_;
  if (askingStop_) return;
  // Completion is the last thing the worker reports, so this wait is short.
  if (worker_.joinable()) worker_.join();
  closeVideoImport(state_);
  setInputsEnabled(true);
  cancelButton_->setEnabled(true);
  // Closes the same way whether the import finished, stopped or failed; the worker has already
  // shown the closing message.
  QDialog::accept();
}

// Cancel is left out because it must stay usable during an import; callers set it themselves.
void VideoImportDialog::setInputsEnabled(bool enabled) {
  for (QWidget* control : {static_cast<QWidget*>(start_), static_cast<QWidget*>(end_),
                           static_cast<QWidget*>(width_), static_cast<QWidget*>(height_),
                           static_cast<QWidget*>(ratio_), static_cast<QWidget*>(startButton_)})
    control->setEnabled(enabled);
}

// Returns once the dialog has closed, or at once, without showing it, when the file cannot be
// prepared.
void openVideoImportDialog(QWidget* owner, const std::string& videoPath, ImportTarget target) {
  VideoImportDialog dialog(owner, std::move(target));
  if (!dialog.prepare(videoPath)) return;
  dialog.exec();
}
