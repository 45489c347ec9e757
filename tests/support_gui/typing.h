// Typing any text, Chinese included, into a widget as key presses (QTest's
// own key clicks take ASCII only).
#pragma once

#include <QString>

class QWidget;

void typeText(QWidget* widget, const QString& text);
