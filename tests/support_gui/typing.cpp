/*
 * Sends each UTF-16 unit as a key click whose text, not its key code, carries the character.
 */
#include "support_gui/typing.h"

#include <QTest>

void typeText(QWidget* widget, const QString& text) {
  for (QChar character : text)
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character), Qt::NoModifier);
}
