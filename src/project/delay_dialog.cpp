/*
 * Asks for a frame delay in a small modal dialog and hands back the number only after it was
 * accepted. askDelay finds or creates the dialog and runs it; showEvent resets it for each use,
 * and confirm keeps it open until parseDelayInput accepts the text.
 */
#include "project/delay_dialog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "common/services.h"
#include "common/translation.h"
#include "platform/window_frame_qt.h"
#include "project/frame_delay.h"

namespace {
constexpr int ClientWidth = 233;
constexpr int ClientHeight = 69;

void centreOnScreen(QWidget* dialog) {
  QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // The available area may not start at (0, 0), for instance on a second screen, so its origin is
  // added to the centred offset.
  QRect area = screen->availableGeometry();
  dialog->move(area.x() + (area.width() - ClientWidth) / 2,
               area.y() + (area.height() - ClientHeight) / 2);
}
}  // namespace

DelayDialog::DelayDialog(QWidget* owner) : QDialog(owner) {
  setObjectName("Custom_Pause_Time");
  setWindowTitle(tx("设置帧延迟"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(ClientWidth, ClientHeight);
  askFixedDialogFrame(*this, /*closeBox=*/true);

  auto* label = new QLabel(tx("设置延迟："), this);
  label->setGeometry(8, 24, 61, 16);
  edit_ = new QLineEdit(this);
  edit_->setGeometry(69, 19, 38, 20);
  edit_->setAlignment(Qt::AlignRight);
  edit_->setMaxLength(5);
  auto* unit = new QLabel(tx("秒"), this);
  unit->setGeometry(112, 24, 20, 16);
  ok_ = new QPushButton(tx("确定"), this);
  ok_->setGeometry(153, 9, 68, 21);
  ok_->setDefault(true);
  cancel_ = new QPushButton(tx("取消"), this);
  cancel_->setGeometry(153, 37, 68, 21);

  connect(ok_, &QPushButton::clicked, this, &DelayDialog::confirm);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void DelayDialog::showEvent(QShowEvent* event) {
  // The dialog object is reused, so the text of the previous use has to be cleared at each
  // showing.
  edit_->clear();
  centreOnScreen(this);
  QDialog::showEvent(event);
  edit_->setFocus();
}

bool DelayDialog::event(QEvent* event) {
  // Puts the cursor back in the edit field whenever the window becomes active again, such as after
  // switching from another window.
  if (event->type() == QEvent::WindowActivate) edit_->setFocus();
  return QDialog::event(event);
}

void DelayDialog::confirm() {
  DelayInput input = parseDelayInput(edit_->text().toStdString());
  if (!input.accepted) {
    showMessage(input.message, tx(titles::Notice), MessageIcon::Warning);
    edit_->setFocus();
    return;
  }
  // Stored before accept ends exec, because askDelay reads seconds() right after it returns.
  seconds_ = input.seconds;
  accept();
}

std::optional<float> askDelay(QWidget* owner) {
  static DelayDialog* withoutOwner = nullptr;
  // Only direct children are searched, so a dialog belonging to a nested widget is not picked up.
  // An owned dialog is deleted with its owner by Qt; the one without an owner is remembered in the
  // static pointer.
  DelayDialog* dialog = owner ? owner->findChild<DelayDialog*>(QString(), Qt::FindDirectChildrenOnly)
                              : withoutOwner;
  if (!dialog) dialog = new DelayDialog(owner);
  if (!owner) withoutOwner = dialog;
  dialog->setWindowModality(Qt::ApplicationModal);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  return dialog->seconds();
}
