// Small builders shared by the settings groups: labels, drop-down lists and
// colours placed as the window's layout gives them.
#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QWidget;

inline QString qtext(const std::string& text) { return QString::fromStdString(text); }
// A label whose text starts at the top left of its box, as static texts do.
QLabel* placeLabel(QWidget* parent, const char* text, int x, int y, int width, int height);
// A drop-down list without an edit field holding the texts, first one
// selected; `list` is the list to use (made as a plain one when null).
QComboBox* placeList(QWidget* parent, const std::vector<std::string>& texts, int x, int y, int width,
                     int height, QComboBox* list = nullptr);
// A colour value 0x00BBGGRR.
QColor colourFromRef(uint32_t colour);
uint32_t colourToRef(const QColor& colour);
