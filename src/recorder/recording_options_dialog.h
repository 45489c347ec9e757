// "屏幕录制选项": format, JPEG quality, pointer and caption choices.
#pragma once

#include <QDialog>

#include "app/settings.h"

class QCheckBox;
class QComboBox;
class QLabel;

class RecordingOptionsDialog : public QDialog {
  Q_OBJECT
public:
  explicit RecordingOptionsDialog(QWidget* owner);
  // Fills the controls from `options`, runs the dialog; on confirm the
  // choices go into `options` and the settings store.
  void open(RecordingOptions& options);

  QComboBox* formatList() const { return format_; }
  QComboBox* qualityList() const { return quality_; }
  QLabel* qualityLabel() const { return qualityLabel_; }
  QCheckBox* pointerBox() const { return pointer_; }
  QCheckBox* captionBox() const { return caption_; }

private:
  void fill(const RecordingOptions& options);
  void showQuality(bool shown);

  QComboBox* format_;
  QLabel* qualityLabel_;
  QComboBox* quality_;
  QCheckBox* pointer_;
  QCheckBox* caption_;
};
