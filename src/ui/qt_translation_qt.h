// Qt's own texts (file dialogs, standard buttons, the text boxes' menus) in
// this run's language, from the translations Qt installs.
#pragma once

#include "common/translation.h"

class QCoreApplication;

// Loads and installs Qt's translation for `language`; false when it is not
// installed (Qt's texts then stay in English).
bool installQtTranslation(QCoreApplication& app, Language language);
