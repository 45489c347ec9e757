// Qt's own texts (standard buttons, file dialogs) follow the chosen language.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "ui/qt_translation_qt.h"

namespace {

// The lookup goes through the translators installed on the application and returns the source text
// when none has an entry, so the result shows whether a catalogue is active.
QString cancelText() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }

TEST(QtTranslation, EnglishKeepsQtsOwnTexts) {
  EXPECT_TRUE(installQtTranslation(*QCoreApplication::instance(), Language::English));
  EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));
}

TEST(QtTranslation, ChineseLoadsQtsChineseCatalogue) {
  // Without the catalogue the lookup below could only return English, so the test ends here.
  ASSERT_TRUE(installQtTranslation(*QCoreApplication::instance(), Language::Chinese))
      << "qt6-translations-l10n (scripts/setup.sh) is not installed";
  EXPECT_EQ(cancelText(), QStringLiteral("取消"));
}

}  // namespace
