/*
 * Builds a fixed-size modal dialog and moves recording options into its controls and back. Opening
 * it fills the controls, centres the window and blocks until the user answers. Only acceptance
 * passes the control values on to be stored; the quality controls show only while JPG is selected.
 */
#include "recorder/recording_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "common/translation.h"
#include "platform/window_frame_qt.h"
#include "recorder/recording_options.h"

namespace {
// Returns the widget so that creating, placing and keeping it fit in one expression.
template <typename T>
T* place(T* widget, int x, int y, int w, int h) {
  widget->setGeometry(x, y, w, h);
  return widget;
}
}  // namespace

RecordingOptionsDialog::RecordingOptionsDialog(QWidget* owner) : QDialog(owner) {
  setWindowTitle(tx("屏幕录制选项"));
  // A dialog frame only: no system menu, no close box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(244, 162);
  askFixedDialogFrame(*this, /*closeBox=*/false);
  place(new QLabel(tx("截图格式："), this), 16, 20, 62, 21);
  format_ = place(new QComboBox(this), 78, 16, 51, 21);
  format_->addItems({"JPG", "PNG"});
  qualityLabel_ = place(new QLabel(tx("质量："), this), 142, 20, 38, 21);
  quality_ = place(new QComboBox(this), 180, 16, 50, 21);
  // Same list and order as qualityEntryFor searches, so its result can be used directly as a combo
  // index.
  for (const std::string& entry : recordingQualityEntries())
    quality_->addItem(QString::fromStdString(entry));
  quality_->setCurrentIndex(DefaultQualityEntry);
  pointer_ = place(new QCheckBox(tx("录制鼠标指针移动"), this), 16, 45, 123, 21);
  caption_ = place(new QCheckBox(tx("最大化窗口时隐藏标题栏"), this), 16, 74, 159, 21);
  QPushButton* confirm = place(new QPushButton(tx("确定"), this), 47, 119, 71, 23);
  QPushButton* cancel = place(new QPushButton(tx("取消"), this), 128, 119, 71, 23);
  confirm->setDefault(true);
  connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Connected after both quality widgets exist, because the handler uses them; entry 0 is JPG.
  connect(format_, &QComboBox::currentIndexChanged, this,
          [this](int entry) { showQuality(entry == 0); });
}

void RecordingOptionsDialog::showQuality(bool shown) {
  qualityLabel_->setVisible(shown);
  quality_->setVisible(shown);
}

void RecordingOptionsDialog::fill(const RecordingOptions& options) {
  format_->setCurrentIndex(options.recordFileFormat != 0 ? 1 : 0);
  // A quality the list does not hold leaves the last selection.
  const int entry = qualityEntryFor(options.recordJpegQuality);
  if (entry >= 0) quality_->setCurrentIndex(entry);
  // Needed besides the signal, which stays silent when setCurrentIndex picks the entry already
  // selected.
  showQuality(options.recordFileFormat == 0);
  pointer_->setChecked(options.recordMousePointer != 0);
  caption_->setChecked(options.recordHideCaptionWhenMaximized != 0);
}

void RecordingOptionsDialog::open(RecordingOptions& options) {
  fill(options);
  // On a 1920x1080 screen at the origin, (959, 539) - (121, 80) puts the dialog at (838, 459).
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
  // Cancelling leaves options and registry as they were; the next opening refills the controls
  // from the options.
  if (exec() != QDialog::Accepted) return;
  confirmRecordingOptions(options, format_->currentIndex(), quality_->currentText().toStdString(),
                          pointer_->isChecked(), caption_->isChecked());
}
