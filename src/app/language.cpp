/*
 * Keeps the language choice as a number in the settings store and turns it into this run's
 * language at start; storing a choice does not switch the running program.
 */
#include "app/language.h"

#include <cstdint>

#include "platform/registry.h"

LanguageChoice storedLanguageChoice() {
  uint32_t stored = 0;
  if (!readRegistryDword(RegistryRoot::CurrentUser, SettingsKey, settings_names::Language, &stored))
    return LanguageChoice::System;
  // The range is tested before the cast: 2 is kept, 3 becomes System.
  return stored <= 2 ? static_cast<LanguageChoice>(stored) : LanguageChoice::System;
}

void storeLanguageChoice(LanguageChoice choice) {
  writeRegistryDword(RegistryRoot::CurrentUser, SettingsKey, settings_names::Language,
                     static_cast<uint32_t>(choice));
}

Language startInChosenLanguage(const std::string& executableFolder) {
  const Language language = chooseLanguage(storedLanguageChoice());
  useLanguage(language, executableFolder);
  return language;
}
