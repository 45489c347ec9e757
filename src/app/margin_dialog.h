// "【加文字】边距设置": the five caption margins as percentages of the output
// frame. Opened from the settings menu.
#pragma once

#include <QDialog>
#include <array>

#include "app/margin_rules.h"

class QLineEdit;
class QPushButton;
struct OutputSettings;

class MarginDialog : public QDialog {
  Q_OBJECT
public:
  explicit MarginDialog(QWidget* owner);

  // Fills the fields from the margins in effect.
  void prepare(OutputSettings& output);

  // Centre-bottom, left, right, top, bottom.
  QLineEdit* field(int index) const { return fields_[index]; }
  QPushButton* defaultsButton() const { return defaults_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }

protected:
  bool event(QEvent* event) override;

private:
  void fill(const MarginFractions& fractions);
  void okClicked();

  std::array<QLineEdit*, MarginFieldCount> fields_{};
  QPushButton* defaults_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QLineEdit* focusOnActivate_ = nullptr;
  OutputSettings* output_ = nullptr;
};

// The dialog (made once, reused) run modally over `owner`; true when "确定"
// put new margins in effect (they are saved too).
bool editMargins(QWidget* owner, OutputSettings& output);
