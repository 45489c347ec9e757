/*
 * Draws texts on a grid of equal cells, both in the closed combo box and in its drop-down list.
 * The delegate and paintEvent work the same way: they take the text out of the style option, let
 * the style paint everything else, and pass the text to drawFixedPitch.
 */
#include "ui/fixed_pitch_list_qt.h"

#include <QApplication>
#include <QPainter>
#include <QStylePainter>

int fixedPitchCell(const QFontMetrics& metrics) {
  int widest = 0;
  for (QChar digit : QStringLiteral("0123456789")) widest = std::max(widest, metrics.horizontalAdvance(digit));
  return widest;
}

int fixedPitchCells(const QString& text) {
  int cells = 0;
  // Counts UTF-16 units, so a character stored as a surrogate pair takes four cells.
  for (QChar c : text) cells += c.unicode() < 0x80 ? 1 : 2;
  return cells;
}

void drawFixedPitch(QPainter& painter, const QRect& rect, const QString& text) {
  // Only the texts of digits and signs are padded into columns.
  if (fixedPitchCells(text) != text.size()) {
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
    return;
  }
  const int cell = fixedPitchCell(painter.fontMetrics());
  int x = rect.left();
  for (QChar c : text) {
    const int width = (c.unicode() < 0x80 ? 1 : 2) * cell;
    // A space draws nothing but still moves x on. With cells 8 pixels wide, the digit of " 5" is
    // drawn 8 pixels from the left, under the units of "15".
    if (!c.isSpace())
      painter.drawText(QRect(x, rect.top(), width, rect.height()), Qt::AlignCenter, QString(c));
    x += width;
  }
}

void FixedPitchItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  const QString text = item.text;
  // Emptied so that the style paints background, selection and focus without drawing the text a
  // second time.
  item.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
  const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
  painter->save();
  painter->setFont(item.font);
  const bool selected = item.state & QStyle::State_Selected;
  painter->setPen(item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  drawFixedPitch(*painter, textRect.adjusted(2, 0, 0, 0), text);
  painter->restore();
}

FixedPitchComboBox::FixedPitchComboBox(QWidget* parent) : QComboBox(parent) {
  // The delegate serves the drop-down list only. The view does not take ownership of it, so the
  // combo box is made its parent and deletes it.
  setItemDelegate(new FixedPitchItemDelegate(this));
}

void FixedPitchComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QString text = option.currentText;
  // The label is drawn without text for the same reason as in the delegate; the grid text follows
  // in the edit field's rectangle.
  option.currentText.clear();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  drawFixedPitch(painter, field.adjusted(1, 0, 0, 0), text);
}
