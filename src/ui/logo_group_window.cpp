/*
 * Keeps a row of logo controls and the output settings in step. The constructor creates the
 * controls on panel_, copies their starting state into context_.output(), and only then connects
 * the signals that write later changes there. The two buttons change nothing here; they pass a
 * command id to hooks_.runCommand when that hook is set.
 */
#include "ui/logo_group_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "common/command_ids.h"
#include "common/translation.h"
#include "project/colour_table.h"
#include "ui/panel_controls_qt.h"

LogoGroupWindow::LogoGroupWindow(QWidget* parent, int top, EditorContext& context, PanelHooks hooks)
    : QGroupBox(parent), context_(context), hooks_(std::move(hooks)) {
  setObjectName("logoGroup");
  setGeometry(1, top, 972, 62);
  panel_ = new QWidget(this);
  panel_->setObjectName("logoPanel");
  panel_->setGeometry(0, 0, 972, 62);

  check_ = new QCheckBox(tx("加图标"), panel_);
  check_->setGeometry(9, 0, 58, 17);
  check_->setAutoFillBackground(true);
  placeLabel(panel_, tx("位置："), 12, 28, 38, 19);
  position_ = placeList(panel_, captionPositionTexts(), 49,
                        24, 80, 21);
  // Set before the signal is connected, so the settings receive this entry through the copy of
  // currentIndex() below.
  position_->setCurrentIndex(2);
  placeLabel(panel_, tx("图标："), 141, 28, 36, 19);
  path_ = new QLineEdit(panel_);
  path_->setGeometry(179, 24, 656, 20);
  path_->setReadOnly(true);
  // The field stays white while it is enabled, although it cannot be typed in.
  QPalette white = path_->palette();
  white.setColor(QPalette::Active, QPalette::Base, Qt::white);
  white.setColor(QPalette::Inactive, QPalette::Base, Qt::white);
  path_->setPalette(white);
  choose_ = new QPushButton(tx("选择..."), panel_);
  choose_->setGeometry(847, 23, 77, 23);
  help_ = new QPushButton("?", panel_);
  help_->setGeometry(935, 23, 26, 23);

  context_.output().logoEnabled = false;
  context_.output().logoPosition = position_->currentIndex();
  connect(check_, &QCheckBox::toggled, this, [this](bool checked) {
    context_.output().logoEnabled = checked;
    enableControls();
  });
  connect(position_, &QComboBox::currentIndexChanged, this, [this](int entry) {
    // Qt reports -1 when a list has no current entry; the last stored position then stays.
    if (entry >= 0) context_.output().logoPosition = entry;
  });
  auto run = [this](int id) {
    if (hooks_.runCommand) hooks_.runCommand(id);
  };
  connect(choose_, &QPushButton::clicked, this, [run] { run(cmd::LogoChoose); });
  connect(help_, &QPushButton::clicked, this, [run] { run(cmd::LogoHelp); });
  enableControls();
}

void LogoGroupWindow::enableControls() {
  bool on = check_->isChecked();
  // The check box is left out, or it could not be ticked again once off. Deeper children follow
  // their parent's enabled state in Qt.
  for (QWidget* child : panel_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (child != check_) child->setEnabled(on);
}
