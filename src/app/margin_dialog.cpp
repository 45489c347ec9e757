/*
 * Shows the five caption margins in a fixed-size modal dialog and puts them in effect once OK
 * passes the checks. editMargins holds on to one dialog and calls prepare before each run, which
 * binds it to the caller's settings and refills the fields. A field has the same index here as in
 * MarginFractions, MarginTexts and the result of checkMarginFields, so values are passed by
 * position.
 */
#include "app/margin_dialog.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "common/services.h"
#include "common/translation.h"
#include "platform/window_frame_qt.h"
#include "render/output_settings.h"

namespace {

void label(QWidget* parent, const char* text, int x, int y, int w) {
  (new QLabel(text, parent))->setGeometry(x, y, w, 17);
}

QLineEdit* marginField(QWidget* parent, int x, int y) {
  auto* field = new QLineEdit(parent);
  field->setGeometry(x, y, 41, 20);
  field->setMaxLength(5);
  return field;
}

}  // namespace

MarginDialog::MarginDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(tx("【加文字】边距设置"));
  setFixedSize(396, 326);
  askFixedDialogFrame(*this, /*closeBox=*/true);
  label(this, tx("说明：边距的值以gif动态图的宽度与高度做为参照依据。"), 19, 19, 376);
  label(this, tx("【加文字】 位置：【中间下方】的下边距设置"), 16, 59, 268);
  label(this, tx("下边距："), 19, 92, 51);
  fields_[0] = marginField(this, 70, 89);
  label(this, tx("% (gif高度的百分比)"), 114, 92, 132);
  defaults_ = new QPushButton(tx("全部使用默认值"), this);
  defaults_->setGeometry(268, 86, 108, 23);
  // Without this the button would become the default while it has the focus; now Enter still means
  // OK.
  defaults_->setAutoDefault(false);
  label(this, tx("【加文字】 位置：左上角、左下角、右上角、右下角的边距设置"), 16, 149, 398);
  struct Place {
    const char* text;
    int x, y;
  };
  // The order left, right, top, bottom is binding: entry i becomes fields_[i + 1], after the
  // centre-bottom field at 0.
  const Place places[4] = {{tx("左边距："), 19, 182}, {tx("右边距："), 162, 182},
                           {tx("上边距："), 19, 219}, {tx("下边距："), 162, 219}};
  for (int i = 0; i < 4; ++i) {
    const Place& p = places[i];
    label(this, p.text, p.x, p.y, 51);
    fields_[i + 1] = marginField(this, p.x + 51, p.y - 2);
    label(this, "%", p.x + 95, p.y + 1, 20);
  }
  ok_ = new QPushButton(tx("确定"), this);
  ok_->setGeometry(116, 272, 75, 23);
  ok_->setDefault(true);
  cancel_ = new QPushButton(tx("取消"), this);
  cancel_->setGeometry(209, 272, 75, 23);
  cancel_->setAutoDefault(false);
  focusOnActivate_ = fields_[0];
  connect(defaults_, &QPushButton::clicked, this, [this] { fill(defaultMargins()); });
  connect(ok_, &QPushButton::clicked, this, &MarginDialog::okClicked);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void MarginDialog::prepare(OutputSettings& output) {
  // Only the address is kept, so `output` must live until okClicked has run; editMargins ensures
  // this by running the dialog modally.
  output_ = &output;
  fill(currentMargins(output));
  focusOnActivate_ = fields_[0];
  fields_[0]->setFocus();
}

void MarginDialog::fill(const MarginFractions& fractions) {
  for (int i = 0; i < MarginFieldCount; ++i)
    fields_[i]->setText(QString::fromStdString(marginFieldText(fractions[i])));
}

bool MarginDialog::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    // Coming back from another window restores the pending field once, and the next activation
    // starts at the first field again.
    focusOnActivate_->setFocus();
    focusOnActivate_ = fields_[0];
  }
  return QDialog::event(event);
}

void MarginDialog::okClicked() {
  MarginTexts texts;
  for (int i = 0; i < MarginFieldCount; ++i) texts[i] = fields_[i]->text().toStdString();
  const MarginCheck check = checkMarginFields(texts);
  if (!check.ok) {
    showMessage(check.message, tx(titles::Notice), MessageIcon::Warning);
    // The activation that follows the closed message box may arrive before or after this point, so
    // both the pending field and the focus itself are set.
    focusOnActivate_ = fields_[check.focusField];
    focusOnActivate_->setFocus();
    return;
  }
  if (output_) applyMargins(*output_, check.fractions);
  accept();
}

bool editMargins(QWidget* owner, OutputSettings& output) {
  // QPointer becomes null when the owner is destroyed and takes its child dialog along, so a dead
  // dialog is rebuilt, not used. Another owner also needs a new one, as the parent is given at
  // construction.
  static QPointer<MarginDialog> dialog;
  if (!dialog || dialog->parentWidget() != owner) {
    delete dialog.data();
    dialog = new MarginDialog(owner);
  }
  dialog->prepare(output);
  return dialog->exec() == QDialog::Accepted;
}
