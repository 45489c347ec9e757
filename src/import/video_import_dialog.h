// "导入视频": the span, size and ratio of a video import, and the import's
// progress while its worker decodes. Modal over the main window.
#pragma once

#include <QDialog>
#include <memory>
#include <thread>

#include "import/video_import.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class VideoImportDialog : public QDialog {
  Q_OBJECT
public:
  // `target` is called on the user-interface thread; the dialog carries the
  // worker's calls over.
  VideoImportDialog(QWidget* owner, ImportTarget target);
  ~VideoImportDialog() override;

  // Probes the file and prepares the fields; false (message shown) when the
  // file cannot be imported.
  bool prepare(const std::string& videoPath);
  const VideoImportState& state() const { return state_; }
  bool importRunning() const { return state_.running; }

  QLineEdit* infoField() const { return info_; }
  QLineEdit* startField() const { return start_; }
  QLineEdit* endField() const { return end_; }
  QLineEdit* widthField() const { return width_; }
  QLineEdit* heightField() const { return height_; }
  QComboBox* ratioList() const { return ratio_; }
  QLabel* countLabel() const { return count_; }
  QLabel* hintLabel() const { return hint_; }
  QProgressBar* bar() const { return bar_; }
  QLabel* statusLine() const { return status_; }
  QPushButton* startButton() const { return startButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }

  // Called through the worker's sink, on the user-interface thread.
  void workerEnded();

protected:
  bool event(QEvent* event) override;
  void reject() override;  // Esc and the close box: Cancel

private:
  void buildControls();
  void updateEstimate();
  void startClicked();
  void cancelClicked();
  void setInputsEnabled(bool enabled);
  ImportTarget workerTarget();

  ImportTarget target_;
  VideoImportState state_;
  std::unique_ptr<ProgressSink> sink_;
  ImportTarget workerTarget_;
  std::thread worker_;
  bool askingStop_ = false;        // the stop question is open
  bool endedWhileAsking_ = false;  // the worker ended meanwhile
  QLineEdit* info_;
  QLineEdit* start_;
  QLineEdit* end_;
  QLineEdit* width_;
  QLineEdit* height_;
  QComboBox* ratio_;
  QLabel* count_;
  QLabel* hint_;
  QProgressBar* bar_;
  QLabel* status_;
  QPushButton* startButton_;
  QPushButton* cancelButton_;
};

// Probes the file and, when it can be imported, runs the dialog until it
// closes. The frames it adds are in the list when it returns.
void openVideoImportDialog(QWidget* owner, const std::string& videoPath, ImportTarget target);
