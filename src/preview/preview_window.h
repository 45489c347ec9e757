// The preview window: plays the prepared frames, each one a picture decoded
// from its JPEG bytes, scaled down to fit and framed in black. Made once and
// kept for the program's life; shown for each preview.
#pragma once

#include <QImage>
#include <QWidget>

#include <atomic>
#include <functional>
#include <mutex>

#include "common/translation.h"
#include "preview/preview_playback.h"

class QEventLoop;

inline const char* const PreviewWindowTitle =
    N_("预览 - 提示：预览窗口显示的动画与最终生成的gif动画可能会有差异");

class PreviewWindow : public QWidget, public PreviewScreen {
  Q_OBJECT
public:
  // `owner` stays below the window and is disabled while it is open. The
  // window is not its child: disabling the owner must not disable it.
  explicit PreviewWindow(QWidget* owner = nullptr);
  ~PreviewWindow() override;

  // User-interface thread: shows the window maximised with the blank
  // picture and returns when it has been closed.
  void showPreviewWindow();
  // Any thread: replaces the current picture and has the window repainted.
  // False (after the message) when the bytes are no picture; the window then
  // closes.
  bool showPreviewPicture(const unsigned char* bytes, size_t size);
  // Run on the user-interface thread when playback has ended.
  void setPlaybackEndedHandler(std::function<void()> handler);

  // A copy of the current picture (null when there is none).
  QImage currentPicture() const;

  // PreviewScreen, for the playback thread.
  void beginPreview() override;
  PreviewWindowState windowState() const override;
  void showPicture(const unsigned char* bytes, size_t size) override;
  void sleepMilliseconds(int milliseconds) override;
  void playbackEnded() override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void paintPreview();
  void placeOnScreen();

  QWidget* owner_;
  // Guards picture_: playback replaces it, painting reads it, closing
  // releases it, each on its own thread.
  mutable std::mutex pictureLock;
  QImage picture_;
  std::atomic<PreviewWindowState> state_{PreviewWindowState::NotYetShown};
  QEventLoop* previewOpen_ = nullptr;  // the loop of showPreviewWindow while it runs
  std::function<void()> playbackEndedHandler_;
};
