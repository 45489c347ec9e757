// The "动画预览" command's window side: carries the preparation's requests to
// the user-interface thread, owns the preview window and the command's job.
#pragma once

#include <functional>
#include <memory>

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

class PreviewController : public PreviewHost {
public:
  PreviewController(OutputSettings& output, const FrameList& frames, const FontFileTable& fonts,
                    PreviewWindowHooks hooks);
  // Waits for the last preview's threads (they end within one frame's wait).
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
  std::unique_ptr<PreviewWindow> window_;
  PreviewJob job_;
};

// Gives the main window its "动画预览" command (toolbar 35106). The command,
// its preview window and its threads live as long as the window.
void installPreviewCommand(MainWindow& window);
// The command's controller installed on `window`, or null.
PreviewController* previewController(MainWindow& window);
