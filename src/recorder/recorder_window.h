// The recorder: a resizable, always-on-top frame whose capture area is cut
// out of the window (the mouse and the eye go through to what lies under
// it), with its bar of controls inside at the bottom when the window is 440
// or more wide, or in a small tool window under the frame when narrower.
#pragma once

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "app/settings.h"
#include "recorder/global_keys.h"
#include "recorder/portal_shortcuts.h"
#include "recorder/recorder_host_qt.h"
#include "recorder/recorder_layout.h"
#include "recorder/recording.h"

class CaptionNoticeWindow;
class QLabel;
class QPainter;
class QLineEdit;
class QPushButton;
class QToolButton;
class RecordingOptionsDialog;
class RecordingSaveDialog;

class CaptureMarkerWindow;

// The recorder window carries this object name, so Esc finds it from any of
// its controls.
inline const char* const RecorderWindowObjectName = "recorderWindow";

class RecorderWindow : public QWidget {
  Q_OBJECT
public:
  explicit RecorderWindow(RecorderHost& host);
  ~RecorderWindow() override;

  // Shows the recorder with the main window hidden and returns after it has
  // been closed. A second call while open does nothing.
  void openRecorder();
  bool recorderOpen() const { return open_; }

  // Keys the program routes here (Escape from anywhere inside; arrows while
  // the recorder is active and a control other than a field has the focus).
  void handleEscape();
  bool handleArrow(int key, bool ctrl);

  // What a recording would capture now, in physical pixels.
  CaptureArea captureAreaNow() const;
  bool recordingActive() const { return capturing_; }
  bool captionLessMode() const { return captionLess_; }
  bool seeThrough() const { return seeThrough_; }
  bool recordingPaused() const { return paused_; }
  const Recording& lastRecording() const { return recording_; }
  RecordingOptions& options() { return options_; }
  // Replaces the save dialog (tests): handed the recording when it ends.
  std::function<void(Recording&)> saveRecording;
  // Called on an encoder thread before each grab is encoded (tests).
  std::function<void(int)> encodingFrame;

  QLineEdit* rateField() const { return rate_; }
  QLineEdit* widthField() const { return width_; }
  QLineEdit* heightField() const { return height_; }
  QPushButton* recordButton() const { return record_; }
  QPushButton* stopButton() const { return stop_; }
  QLabel* elapsedLabel() const { return elapsed_; }
  QLabel* settingsIcon() const { return settings_; }
  QToolButton* rateUp() const { return rateUp_; }
  QToolButton* rateDown() const { return rateDown_; }
  QWidget* toolWindow() const { return tool_; }
  QWidget* bar() const { return bar_; }
  CaptionNoticeWindow* notice() const { return notice_.get(); }

signals:
  void recordingEnded();

public slots:
  void startRecording();
  void stopRecording();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Puts the minimise and maximise boxes on the frame or takes them off.
  void showFrameButtons(bool shown);
  void buildBar();
  void applyLayout();
  void placeToolWindow();
  void updateMask();
  void showCaptureSize();
  void measureScaling();
  void fieldFocusIn(QLineEdit* field);
  void fieldFocusOut(QLineEdit* field);
  void commitSize(QLineEdit* field, bool fromEnter);
  void stepRate(int change);
  void captureEnded();
  void showEncoding(const std::string& text);
  void showPaused(bool paused);
  void enterCaptionLessMode();
  void leaveCaptionLessMode();
  void sizeClient(int clientWidth, int clientHeight);
  void allowSizes();
  void paintSeeThrough(QPainter& painter);
  bool handleRecordKey(int key);
  QRect normalPlace() const;
  void noteNormalPlace();
  void closeRecorder();
  void updateF8();
  void pressF8();
  bool startPortalKeys(bool nativeWayland);
  void portalKeyPressed(const std::string& id);
  void showKeysNotice();
  Rect clientOnScreen() const;
  QRect screenRect() const;
  QRect workArea() const;

  RecorderHost& host_;
  const bool seeThrough_;  // a Wayland desktop: transparent area, ring drawn by the window
  RecordingOptions options_;
  DisplayScaling scaling_;
  LayoutState layout_;
  BarPlacement placement_;
  bool layoutGuard_ = false;
  bool captionLess_ = false;
  bool open_ = false;
  bool capturing_ = false;
  bool saveDialogOpen_ = false;
  bool keysNoticeShown_ = false;
  bool paused_ = false;  // the frame is missing from the desktop's stream
  QPoint capturePosition_;
  QRect lastNormalPlace_;      // the last size and place while not maximised
  QRect placeBeforeMaximise_;  // what Esc restores in the caption-less mode
  std::string remembered_;
  QWidget* focusBeforeCommit_ = nullptr;

  Recording recording_;
  RecorderState state_{0};
  std::thread captureThread_;
  GlobalKeys keys_;
  PortalShortcuts shortcuts_;  // F8 and F9 through the desktop portal, on Wayland
  std::atomic<bool> f8Allowed_{false};

  QWidget* tool_;
  QWidget* bar_;
  QLabel* settings_;
  QLineEdit* rate_;
  QToolButton* rateUp_;
  QToolButton* rateDown_;
  QLineEdit* width_;
  QLineEdit* height_;
  QLabel* elapsed_;
  QPushButton* record_;
  QPushButton* stop_;
  std::unique_ptr<CaptionNoticeWindow> notice_;
  std::unique_ptr<CaptureMarkerWindow> marker_;  // while recording through the desktop portal
  RecordingOptionsDialog* optionsDialog_ = nullptr;
  RecordingSaveDialog* saveDialog_ = nullptr;
  std::function<void()> quitLoop_;
};
