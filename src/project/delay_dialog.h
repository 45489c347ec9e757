// The "设置帧延迟" dialog: one small dialog per owner, made on first use and
// reused, that asks for a delay between 0 and 60 seconds.
#pragma once

#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;

class DelayDialog : public QDialog {
  Q_OBJECT
public:
  explicit DelayDialog(QWidget* owner);

  // The value once "确定" accepted it.
  float seconds() const { return seconds_; }
  QLineEdit* edit() const { return edit_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }

protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

private:
  void confirm();

  QLineEdit* edit_;
  QPushButton* ok_;
  QPushButton* cancel_;
  float seconds_ = 0;
};

// Runs the owner's dialog modally (the owner is disabled meanwhile); the
// value when accepted, nullopt when cancelled or closed.
std::optional<float> askDelay(QWidget* owner);
