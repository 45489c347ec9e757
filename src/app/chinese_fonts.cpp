/*
 * Asks fontconfig for fonts that cover zh-cn and, when none is listed, warns the user once; a flag
 * in the settings store keeps later calls silent.
 */
#include "app/chinese_fonts.h"

#include <cstdint>
#include <fontconfig/fontconfig.h>

#include "common/services.h"
#include "platform/registry.h"

bool hasChineseFont() {
  FcPattern* pattern = FcPatternCreate();
  FcLangSet* languages = FcLangSetCreate();
  FcLangSetAdd(languages, reinterpret_cast<const FcChar8*>("zh-cn"));
  FcPatternAddLangSet(pattern, FC_LANG, languages);
  FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, nullptr);
  // The pattern restricts by language alone, and the family is requested only because some field
  // must be; just the number of matches counts.
  FcFontSet* fonts = FcFontList(nullptr, pattern, fields);
  const bool found = fonts && fonts->nfont > 0;
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(fields);
  FcLangSetDestroy(languages);
  FcPatternDestroy(pattern);
  return found;
}

bool noticeMissingChineseFont() {
  uint32_t shown = 0;
  readRegistryDword(RegistryRoot::CurrentUser, SettingsKey, settings_names::ChineseFontNoticeShown, &shown);
  if (shown || hasChineseFont()) return false;
  // Stored before the message opens, so the notice counts as shown even if the program ends while
  // it is on screen.
  writeRegistryDword(RegistryRoot::CurrentUser, SettingsKey, settings_names::ChineseFontNoticeShown, 1);
  // In English only: on such a machine a Chinese title would be boxes.
  showMessage(tx(ChineseFontMissing), "Fonts", MessageIcon::Warning);
  return true;
}
