// The logo group ("加图标"): the check box and the position list write the
// output settings; the file field, "选择..." and "?" run the commands of the
// logo file choice.
#pragma once

#include <QGroupBox>

#include "ui/editor_context.h"
#include "ui/panel_hooks.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class LogoGroupWindow : public QGroupBox {
  Q_OBJECT
public:
  LogoGroupWindow(QWidget* parent, int top, EditorContext& context, PanelHooks hooks);

  QCheckBox* checkBox() const { return check_; }
  QComboBox* positionList() const { return position_; }
  QLineEdit* pathField() const { return path_; }
  QPushButton* chooseButton() const { return choose_; }
  QPushButton* helpButton() const { return help_; }

private:
  void enableControls();

  EditorContext& context_;
  PanelHooks hooks_;
  QWidget* panel_ = nullptr;
  QCheckBox* check_ = nullptr;
  QComboBox* position_ = nullptr;
  QLineEdit* path_ = nullptr;
  QPushButton* choose_ = nullptr;
  QPushButton* help_ = nullptr;
};
