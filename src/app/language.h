// The language of this run: PELORIN_GIF_LANGUAGE, else the settings menu's
// stored choice, else the locale. Chosen once at start; a new choice takes
// effect at the next start.
#pragma once

#include <string>

#include "common/translation.h"

namespace settings_names {
inline const char* const Language = "language";  // 0 follow the system, 1 Chinese, 2 English
}

// The stored choice; System when none is stored or it is not 0..2.
LanguageChoice storedLanguageChoice();
void storeLanguageChoice(LanguageChoice choice);

// Chooses this run's language and loads its catalogue (found beside the
// executable's folder or in the build tree); returns the language.
Language startInChosenLanguage(const std::string& executableFolder);

// Said when a language is chosen in the settings menu.
inline const char* const LanguageNextStart = N_("语言将在下次启动软件时生效。");
