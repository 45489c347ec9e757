/*
 * Runs the custom size dialog and hands back the size the user confirmed. askCustomSize keeps one
 * dialog and calls prepare before each modal run; while the lock is on, typing in one field fills
 * the other. Only okClicked fills the result, and only after the size has passed its check, so a
 * cancelled run returns one that is not accepted. The field to focus is remembered across window
 * activations, because a message box takes the activation away and gives it back.
 */
#include "render/custom_size_dialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "common/services.h"
#include "common/translation.h"
#include "image/image.h"
#include "platform/window_frame_qt.h"
#include "project/frame_list.h"

namespace {

QLineEdit* sizeField(QWidget* parent, int x, int y) {
  auto* field = new QLineEdit(parent);
  field->setGeometry(x, y, 38, 20);
  field->setMaxLength(4);
  field->setAlignment(Qt::AlignRight);
  // The pattern also matches an empty field, so missing input is left to the check behind the OK
  // button. The field owns the validator and deletes it.
  field->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), field));
  return field;
}

void label(QWidget* parent, const char* text, int x, int y, int w, int h) {
  (new QLabel(text, parent))->setGeometry(x, y, w, h);
}

}  // namespace

CustomSizeDialog::CustomSizeDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle(tx("自定义图片尺寸"));
  setFixedSize(336, 120);
  askFixedDialogFrame(*this, /*closeBox=*/true);
  label(this, tx("设置输出的图片尺寸："), 16, 16, 296, 21);
  label(this, tx("宽："), 16, 53, 26, 15);
  width_ = sizeField(this, 44, 49);
  label(this, tx("高："), 99, 53, 26, 15);
  height_ = sizeField(this, 127, 49);
  lock_ = new QCheckBox(tx("约束比例 - 以第1张图片尺寸为准"), this);
  lock_->setGeometry(16, 89, 206, 17);
  ok_ = new QPushButton(tx("确定"), this);
  ok_->setGeometry(190, 48, 60, 23);
  ok_->setDefault(true);
  cancel_ = new QPushButton(tx("取消"), this);
  cancel_->setGeometry(259, 48, 60, 23);
  // Has to be set before the window is first activated, since event() uses the pointer without a
  // test.
  focusOnActivate_ = width_;
  // textEdited comes from the user's typing only: the field the program
  // fills does not answer back.
  connect(width_, &QLineEdit::textEdited, this, &CustomSizeDialog::widthEdited);
  connect(height_, &QLineEdit::textEdited, this, &CustomSizeDialog::heightEdited);
  connect(lock_, &QCheckBox::clicked, this, &CustomSizeDialog::lockClicked);
  // Not connected to accept directly: a refused size must leave the dialog open.
  connect(ok_, &QPushButton::clicked, this, &CustomSizeDialog::okClicked);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// The lock ends in one of three states: disabled and off without frames, enabled and on when the
// first frame's size is readable, disabled and off after a warning when it is not. It can
// therefore be on only while firstWidth_ and firstHeight_ hold positive sizes from the current
// list.
void CustomSizeDialog::prepare(const FrameList& frames) {
  // The dialog is reused, so an accepted size from the previous run would otherwise survive a
  // cancel.
  result_ = {};
  width_->clear();
  height_->clear();
  focusOnActivate_ = width_;
  lock_->setEnabled(!frames.empty());
  lock_->setChecked(false);
  if (!frames.empty()) {
    const ImageHeader header = readImageHeader(frames.at(0)->sourcePath);
    if (header.ok && header.width > 0 && header.height > 0) {
      firstWidth_ = header.width;
      firstHeight_ = header.height;
      // Setting the box from code does not emit clicked, so lockClicked does not run.
      lock_->setChecked(true);
    } else {
      showMessage(tx(FirstFrameSizeUnreadable), tx(titles::Notice), MessageIcon::Warning);
      lock_->setEnabled(false);
    }
  }
  width_->setFocus();
}

bool CustomSizeDialog::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    focusOnActivate_->setFocus();
    // A remembered field is used for one activation only; later ones go back to the width.
    focusOnActivate_ = width_;
  }
  return QDialog::event(event);
}

// Runs at each keystroke: with a first frame of 800 x 600, typing 400 sets the height to 3, 30 and
// then 300. Emptying the width leaves the height as it is.
void CustomSizeDialog::widthEdited(const QString& text) {
  if (!lock_->isChecked() || text.isEmpty()) return;
  height_->setText(QString::number(lockedHeight(firstWidth_, firstHeight_, text.toInt())));
}

void CustomSizeDialog::heightEdited(const QString& text) {
  if (!lock_->isChecked() || text.isEmpty()) return;
  width_->setText(QString::number(lockedWidth(firstWidth_, firstHeight_, text.toInt())));
}

// The box already has its new state here. Switching the lock on empties both fields, so a pair
// typed freely does not stay under the lock; switching it off keeps them.
void CustomSizeDialog::lockClicked() {
  if (lock_->isChecked()) {
    width_->clear();
    height_->clear();
  }
  width_->setFocus();
}

void CustomSizeDialog::okClicked() {
  const CustomSizeCheck check =
      checkCustomSize(width_->text().toStdString(), height_->text().toStdString());
  if (!check.ok) {
    showMessage(check.message, tx(titles::Notice), MessageIcon::Warning);
    focusField(check.focus == SizeField::Height ? height_ : width_);
    return;
  }
  result_ = {true, check.width, check.height};
  accept();
}

// The focus goes to the named field, also when the message box's closing
// activates the dialog again only after this.
void CustomSizeDialog::focusField(QLineEdit* field) {
  focusOnActivate_ = field;
  field->setFocus();
}

// The QPointer turns null when the owner deletes its child dialog, so the next call builds a new
// one; a different owner also gets a new dialog.
CustomSizeResult askCustomSize(QWidget* owner, const FrameList& frames) {
  static QPointer<CustomSizeDialog> dialog;
  if (!dialog || dialog->parentWidget() != owner) {
    delete dialog.data();
    dialog = new CustomSizeDialog(owner);
  }
  dialog->prepare(frames);
  dialog->exec();
  return dialog->result();
}
