/*
 * Creates labels and drop-down lists at given pixel places and converts colours between QColor and
 * a packed number.
 */
#include "ui/panel_controls_qt.h"

#include <QComboBox>
#include <QLabel>

QLabel* placeLabel(QWidget* parent, const char* text, int x, int y, int width, int height) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setGeometry(x, y, width, height);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QComboBox* placeList(QWidget* parent, const std::vector<std::string>& texts, int x, int y, int width,
                     int height, QComboBox* list) {
  // A list passed in keeps its own parent and the items it already holds; the texts are appended.
  if (!list) list = new QComboBox(parent);
  list->setEditable(false);
  list->setMaxVisibleItems(20);
  for (const std::string& text : texts) list->addItem(qtext(text));
  list->setGeometry(x, y, width, height);
  return list;
}

// Red sits in the lowest byte: 0x000080FF gives red 255, green 128, blue 0.
QColor colourFromRef(uint32_t colour) {
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

uint32_t colourToRef(const QColor& colour) {
  return static_cast<uint32_t>(colour.red()) | static_cast<uint32_t>(colour.green()) << 8 |
         static_cast<uint32_t>(colour.blue()) << 16;
}
