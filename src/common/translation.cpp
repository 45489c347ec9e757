/*
 * Chooses the interface language, finds and loads its catalogue, and looks texts up in it.
 * useLanguage() runs these steps and publishes the result through an atomic pointer that tx()
 * reads without a lock. With no catalogue loaded, tx() hands back the id itself, which is the
 * source text.
 */
#include "common/translation.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <vector>

#include "common/mo_catalogue.h"

#ifndef PELORIN_BUILD_LOCALE_DIR
#define PELORIN_BUILD_LOCALE_DIR ""
#endif

namespace {
// Loaded once at start, before any other thread looks texts up; a catalogue
// replaced later (tests) is kept alive so that texts handed out stay valid.
std::atomic<const MoCatalogue*> loaded{nullptr};
std::atomic<Language> chosen{Language::Chinese};

const char* const Domain = "pelorin-gif";

bool isFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string cataloguePath(const std::string& localeFolder, Language language) {
  return localeFolder + "/" + catalogueName(language) + "/LC_MESSAGES/" + Domain + ".mo";
}

// An empty variable counts as unset.
const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}
}  // namespace

const char* tx(const char* id) {
  // Pairs with the release store in loadCatalogue(), so a reader that sees the pointer also sees
  // the filled map.
  const MoCatalogue* catalogue = loaded.load(std::memory_order_acquire);
  if (!catalogue || !id) return id;
  const auto found = catalogue->texts.find(std::string_view(id));
  // Returns either the caller's own pointer or one into a catalogue that is never freed, so the
  // caller must not free it.
  return found == catalogue->texts.end() ? id : found->second;
}

std::string tx(const std::string& id) { return tx(id.c_str()); }

Language languageOfLocale(std::string_view locale) {
  // "zh_TW.UTF-8" gives Chinese; "C" and every other locale give English.
  return locale.substr(0, 2) == "zh" ? Language::Chinese : Language::English;
}

std::string messagesLocale() {
  // The usual POSIX precedence: the first variable set wins.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = environment(name)) return value;
  return "C";
}

Language chooseLanguage(std::string_view override, LanguageChoice stored, std::string_view locale) {
  // The override must match exactly: "zh_CN" is ignored here, and the stored choice decides, then
  // the locale.
  if (override == "zh") return Language::Chinese;
  if (override == "en") return Language::English;
  if (stored == LanguageChoice::Chinese) return Language::Chinese;
  if (stored == LanguageChoice::English) return Language::English;
  return languageOfLocale(locale);
}

Language chooseLanguage(LanguageChoice stored) {
  const char* override = environment("PELORIN_GIF_LANGUAGE");
  return chooseLanguage(override ? override : "", stored, messagesLocale());
}

const char* catalogueName(Language language) {
  return language == Language::Chinese ? "zh_CN" : "en";
}

std::string findCatalogue(Language language, const std::string& executableFolder) {
  // The folder relative to the executable is tried before the build's own.
  for (const std::string& folder :
       {executableFolder + "/../share/locale", std::string(PELORIN_BUILD_LOCALE_DIR)}) {
    if (folder.empty()) continue;
    const std::string path = cataloguePath(folder, language);
    if (isFile(path)) return path;
  }
  return "";
}

bool loadCatalogue(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A failure here or in parsing leaves the current catalogue in use; useLanguage() is what clears
  // it.
  if (!file) return false;
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::optional<MoCatalogue> parsed = parseMoCatalogue(std::move(bytes));
  if (!parsed) return false;
  // Kept to the end: texts looked up earlier may still be shown.
  static std::mutex keeping;
  static std::vector<std::unique_ptr<MoCatalogue>> kept;
  std::lock_guard lock(keeping);
  // Held by pointer, so growth of the vector does not move a catalogue that `loaded` or earlier
  // texts refer to.
  kept.push_back(std::make_unique<MoCatalogue>(std::move(*parsed)));
  loaded.store(kept.back().get(), std::memory_order_release);
  return true;
}

void useLanguage(Language language, const std::string& executableFolder) {
  chosen = language;
  const std::string path = findCatalogue(language, executableFolder);
  // Falls back to the untranslated ids rather than keep the previous language's catalogue;
  // currentLanguage() still reports the new choice.
  if (path.empty() || !loadCatalogue(path)) loaded.store(nullptr, std::memory_order_release);
}

Language currentLanguage() { return chosen; }

// Only detaches the catalogue; its memory stays, so texts already handed out remain valid.
void unloadCatalogue() { loaded.store(nullptr, std::memory_order_release); }
