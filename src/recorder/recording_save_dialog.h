// "保存": turns the latest recording into a GIF, an MP4, or frames of the
// editor, each under the progress window.
#pragma once

#include <QDialog>

#include "app/settings.h"
#include "recorder/recorder_host_qt.h"
#include "recorder/recording.h"

class QComboBox;
class QPushButton;
class QRadioButton;

class RecordingSaveDialog : public QDialog {
  Q_OBJECT
public:
  RecordingSaveDialog(QWidget* owner, RecorderHost& host);

  // Runs the dialog for `recording` until it is closed or the import has
  // put the frames into the editor; true after the import. The frames are
  // released either way.
  bool open(Recording& recording, const RecordingOptions& options);

  QRadioButton* gifChoice() const { return gif_; }
  QRadioButton* mp4Choice() const { return mp4_; }
  QComboBox* loopList() const { return loop_; }
  QComboBox* colourList() const { return colours_; }
  QComboBox* uniformityList() const { return uniformity_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* importButton() const { return import_; }

private:
  void choiceClicked();
  void saveClicked();
  void saveGif();
  void saveMp4();
  void importClicked();

  RecorderHost& host_;
  Recording* recording_ = nullptr;
  RecordingOptions options_;
  int colourCount_ = 256;
  bool imported_ = false;
  QRadioButton* gif_;
  QRadioButton* mp4_;
  QComboBox* loop_;
  QComboBox* colours_;
  QComboBox* uniformity_;
  QPushButton* save_;
  QPushButton* import_;
};
