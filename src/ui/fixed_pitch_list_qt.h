// A drop-down list whose texts line up in columns: texts padded with spaces
// for a font in which every character has the same width (a Chinese
// character two) are drawn on such a grid, whatever the interface font.
// The entries' texts stay as they are.
#pragma once

#include <QComboBox>
#include <QStyledItemDelegate>

// The width of one cell of the grid: the widest digit of the font.
int fixedPitchCell(const QFontMetrics& metrics);
// The cells a text takes: one a character, two a character beyond ASCII.
int fixedPitchCells(const QString& text);
// Draws `text` on the grid from the left of `rect`, vertically centred,
// each character centred in its cells; a text with Chinese characters (not
// padded into columns) is drawn as it is.
void drawFixedPitch(QPainter& painter, const QRect& rect, const QString& text);

class FixedPitchItemDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

class FixedPitchComboBox : public QComboBox {
public:
  explicit FixedPitchComboBox(QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;
};
