// The "动画预览" command's window side: carries the preparation's requests to
// the user-interface thread, owns the preview window and the command's job.
#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "preview/preview_preparation.h"
#include "preview/preview_window.h"

class MainWindow;
class QWidget;

// What the command needs of the main window besides the window itself.
struct PreviewWindowHooks {
  QWidget* mainWindow = nullptr;
  std::function<void(bool)> setPreviewCommandEnabled;
  std::function<void()> refreshSelectionSummary;
};

// Runs tasks from worker threads on the user-interface thread, the worker
// waiting until its task has run. The hand-over is a plain mutex and
// condition, so that thread checkers see it.
class WindowThreadTasks : public QObject {
  Q_OBJECT
public:
  // On the user-interface thread the task runs at once.
  void run(const std::function<void()>& task);
  // Runs the waiting tasks now; on the user-interface thread.
  Q_INVOKABLE void runPending();

private:

  struct Handover {
    const std::function<void()>* task;
    bool done = false;
  };
  std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<Handover*> pending_;
};

class PreviewController : public PreviewHost {
public:
  PreviewController(OutputSettings& output, const FrameList& frames, const FontFileTable& fonts,
                    PreviewWindowHooks hooks);
  // At the program's end: stops a preparation, closes the window and waits
  // for the threads (playback ends within one frame's wait), answering
  // their requests meanwhile.
  ~PreviewController() override;

  // The command, on the user-interface thread.
  void startPreview();

  PreviewWindow& window() { return *window_; }
  PreviewJob& job() { return job_; }

  // PreviewHost: called on the preparation thread.
  void setMainWindowEnabled(bool enabled) override;
  void setPreviewCommandEnabled(bool enabled) override;
  void enablePreviewCommandIfFrames() override;
  void setWaitCursor(bool wait) override;
  void refreshSelectionSummary() override;
  void showPreviewWindow() override;

private:
  // Runs `task` on the user-interface thread and waits for it.
  void onWindowThread(const std::function<void()>& task);

  const FrameList& frames_;
  PreviewWindowHooks hooks_;
  WindowThreadTasks tasks_;
  bool ending_ = false;  // the destructor runs: requests no longer reach the main window
  std::unique_ptr<PreviewWindow> window_;
  PreviewJob job_;
};

// Gives the main window its "动画预览" command (toolbar 35106). The command,
// its preview window and its threads live as long as the window.
void installPreviewCommand(MainWindow& window);
// The command's controller installed on `window`, or null.
PreviewController* previewController(MainWindow& window);
