// The texts a person sees, in the chosen language. The Chinese texts in the
// code are the message identifiers; a catalogue (GNU gettext's .mo form)
// gives each its text in another language. The lookup reads the catalogue
// itself, so it works whatever the process locale is (the programs run in
// C.UTF-8, where the C library's lookup would give the identifiers back).
#pragma once

#include <string>
#include <string_view>

// Marks a text for the catalogue without looking it up: for tables and
// constants that are looked up with tx() where they are shown.
#define N_(text) text

// The text of `id` in the chosen language; `id` itself when the catalogue has
// none (always so for the Chinese texts under Chinese). The pointer lives as
// long as the program.
const char* tx(const char* id) __attribute__((format_arg(1)));
std::string tx(const std::string& id);

enum class Language { Chinese, English };

// The settings store's choice of language ("language"): 0 follow the system,
// 1 Chinese, 2 English; other values follow the system.
enum class LanguageChoice { System = 0, Chinese = 1, English = 2 };

// The language of a locale name ("zh_CN.UTF-8" gives Chinese; every other
// name, "C" and "POSIX" too, gives English).
Language languageOfLocale(std::string_view locale);
// The locale name the C library would use for messages: LC_ALL, then
// LC_MESSAGES, then LANG, the first that is set and not empty.
std::string messagesLocale();
// PELORIN_GIF_LANGUAGE=zh|en for one run, else the stored choice, else the
// locale.
Language chooseLanguage(std::string_view override, LanguageChoice stored, std::string_view locale);
// The same with this process's environment.
Language chooseLanguage(LanguageChoice stored);

// The catalogue folder name of a language ("en", "zh_CN").
const char* catalogueName(Language language);
// Where the catalogue of `language` lies: under share/locale beside the
// executable's folder (installed), else in the build tree; "" when neither.
std::string findCatalogue(Language language, const std::string& executableFolder);

// Loads the catalogue at `path` for tx(); false (and every text unchanged)
// when the file is missing or not a catalogue.
bool loadCatalogue(const std::string& path);
// Chooses `language` for this run: its catalogue from findCatalogue, or none.
void useLanguage(Language language, const std::string& executableFolder);
Language currentLanguage();
// Forgets the loaded catalogue (tests).
void unloadCatalogue();
