/*
 * Lets the preview's worker threads act on widgets, which Qt allows only on the user-interface
 * thread. A request goes through onWindowThread into WindowThreadTasks, which queues it, wakes the
 * window thread and blocks the worker until the task has run. So whenever the window thread waits
 * for a worker it must keep running pending tasks, as startPreview and the destructor do. Once
 * ending_ is set, late requests no longer touch the main window.
 */
#include "ui/preview_command_qt.h"

#include <QApplication>
#include <QCursor>
#include <QThread>

#include <chrono>
#include <thread>

#include "common/command_ids.h"
#include "ui/main_window.h"

namespace {

const char* const PreviewCommandObjectName = "previewCommand";

// Owns the controller on behalf of the main window, as one of its children.
class PreviewCommand : public QObject {
public:
  PreviewCommand(MainWindow& window, std::unique_ptr<PreviewController> controller)
      : QObject(&window), controller(std::move(controller)) {
    // The class has no Q_OBJECT, so findChild cannot tell it from other QObjects by type; this
    // name is what singles it out.
    setObjectName(PreviewCommandObjectName);
  }
  std::unique_ptr<PreviewController> controller;
};

}  // namespace

// Members are initialised in declaration order: hooks_ is filled before window_ reads it, and job_
// comes last because it is given the window.
PreviewController::PreviewController(OutputSettings& output, const FrameList& frames,
                                     const FontFileTable& fonts, PreviewWindowHooks hooks)
    : frames_(frames),
      hooks_(std::move(hooks)),
      window_(std::make_unique<PreviewWindow>(hooks_.mainWindow)),
      job_(output, frames, fonts, *this, *window_) {
  window_->setPlaybackEndedHandler([this] { enablePreviewCommandIfFrames(); });
}

PreviewController::~PreviewController() {
  // Children are normally deleted when the MainWindow part of their parent is already gone, so
  // this must be set before the loop below runs any waiting task.
  ending_ = true;
  job_.state.previewStopRequested = 1;
  window_->close();
  // The threads may be waiting for a call on this thread: keep answering.
  while (job_.preparing || job_.playing) {
    tasks_.runPending();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // A thread that was never started is not joinable, and joining it would throw.
  if (job_.preparation.joinable()) job_.preparation.join();
  if (job_.playback.joinable()) job_.playback.join();
}

void PreviewController::startPreview() {
  // The window closes before the last preparation has made its final calls
  // on this thread, and the command may come in between: run them here until
  // it has ended, or joining it would wait for this thread forever.
  while (job_.preparing) {
    tasks_.runPending();
    // This loop handles no Qt events itself, so the command cannot be entered again from it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::startPreview(job_);
}

void WindowThreadTasks::run(const std::function<void()>& task) {
  // Queuing here would deadlock: the thread would wait for a task that only it can run.
  if (QThread::currentThread() == thread()) {
    task();
    return;
  }
  // Lives on this stack and only points to the task, which holds because run does not return
  // before done is set.
  Handover handover{&task};
  std::unique_lock lock(mutex_);
  pending_.push_back(&handover);
  lock.unlock();
  // Only a wake-up: if a waiting loop has emptied the queue by then, runPending finds nothing and
  // returns.
  QMetaObject::invokeMethod(this, "runPending", Qt::QueuedConnection);
  lock.lock();
  // done is checked under the lock, so a task that finished before the wait began is not missed.
  finished_.wait(lock, [&] { return handover.done; });
}

void WindowThreadTasks::runPending() {
  std::unique_lock lock(mutex_);
  while (!pending_.empty()) {
    Handover* handover = pending_.front();
    pending_.pop_front();
    // The lock is released while the task runs, so other workers can queue theirs and the task may
    // itself call run.
    lock.unlock();
    (*handover->task)();
    lock.lock();
    // Once the lock is released the worker may return and its handover vanish, so it is not
    // touched after this. All waiters are notified because they share one condition and each
    // checks its own flag.
    handover->done = true;
    finished_.notify_all();
  }
}

void PreviewController::onWindowThread(const std::function<void()>& task) { tasks_.run(task); }

void PreviewController::setMainWindowEnabled(bool enabled) {
  onWindowThread([this, enabled] {
    if (hooks_.mainWindow && !ending_) hooks_.mainWindow->setEnabled(enabled);
  });
}

void PreviewController::setPreviewCommandEnabled(bool enabled) {
  onWindowThread([this, enabled] {
    if (hooks_.setPreviewCommandEnabled && !ending_) hooks_.setPreviewCommandEnabled(enabled);
  });
}

void PreviewController::enablePreviewCommandIfFrames() {
  onWindowThread([this] {
    // The list is checked inside the task, so it is read on the window thread just before the
    // command is enabled.
    if (!frames_.empty() && hooks_.setPreviewCommandEnabled && !ending_)
      hooks_.setPreviewCommandEnabled(true);
  });
}

// Qt stacks override cursors, so each true needs its own false. ending_ is not consulted, so a
// restore still takes effect during shutdown.
void PreviewController::setWaitCursor(bool wait) {
  onWindowThread([wait] {
    if (wait) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else QApplication::restoreOverrideCursor();
  });
}

void PreviewController::refreshSelectionSummary() {
  onWindowThread([this] {
    if (hooks_.refreshSelectionSummary && !ending_) hooks_.refreshSelectionSummary();
  });
}

void PreviewController::showPreviewWindow() {
  onWindowThread([this] {
    // At the end a preparation that finished anyway opens nothing; the
    // window counts as closed, so its playback ends at once.
    if (ending_) window_->close();
    else window_->showPreviewWindow();
  });
}

void installPreviewCommand(MainWindow& window) {
  EditorContext& context = window.context();
  PreviewWindowHooks hooks;
  hooks.mainWindow = &window;
  hooks.setPreviewCommandEnabled = [&window](bool enabled) {
    window.action(cmd::Preview)->setEnabled(enabled);
  };
  hooks.refreshSelectionSummary = [&window] { window.refreshSelectionControls(); };
  auto* command = new PreviewCommand(
      window, std::make_unique<PreviewController>(context.output(), context.frames(),
                                                  context.fonts, std::move(hooks)));
  PreviewController* controller = command->controller.get();
  window.setCommandHandler(cmd::Preview, [controller] { controller->startPreview(); });
}

PreviewController* previewController(MainWindow& window) {
  auto* command = window.findChild<PreviewCommand*>(PreviewCommandObjectName,
                                                    Qt::FindDirectChildrenOnly);
  return command ? command->controller.get() : nullptr;
}
