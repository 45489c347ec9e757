/*
 * Finds font files for captions through fontconfig, in two ways. For the fixed font list, the
 * paths of all known fonts are indexed by file name and each row of the list takes the first of
 * its candidate files that is present. For a free family name, the faces of that family are listed
 * and the one closest to a plain regular face is chosen. Each query loads its own configuration
 * and destroys it again, and paths are copied into strings before the fontconfig objects that hold
 * them go.
 */
#include "render/font_table.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <map>

namespace {

struct FontRow {
  const char* displayName;
  std::vector<const char*> originalFiles;  // tried in order
  std::vector<const char*> linuxFiles;     // same faces as packaged here
};

// The order is the order of the font list.
const std::vector<FontRow>& fontRows() {
  static const std::vector<FontRow> rows = {
      {"黑体", {"SIMHEI.TTF"}, {"wqy-zenhei.ttc"}},
      {"楷体", {"SIMKAI.TTF"}, {"ukai.ttc"}},
      {"宋体", {"simsun.ttc"}, {"uming.ttc"}},
      {"微软雅黑", {"msyh.ttf", "msyh.ttc"}, {"wqy-microhei.ttc"}},
      {"幼圆", {"simyou.ttf", "youyuan.ttf"}, {}},
      {"阿里普惠体", {"alibaba-puhuiti-regular.ttf"}, {}},
  };
  return rows;
}

// Changes A to Z only, whatever the locale, so the bytes of UTF-8 names pass through untouched.
// Both sides of the file name lookup go through it.
std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string fileNamePart(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The pointer leads into entries, so it holds only while the table lives and its entries are not
// changed.
const std::string* FontFileTable::find(const std::string& displayName) const {
  for (const auto& [name, file] : entries)
    if (name == displayName) return &file;
  return nullptr;
}

std::vector<std::string> FontFileTable::displayNames() const {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.first);
  return names;
}

FontFileTable buildFontFileTableFrom(const std::vector<std::string>& fontFiles) {
  // The first path fontconfig gives for each file name wins.
  std::map<std::string, std::string> byName;
  for (const std::string& path : fontFiles) byName.emplace(lowerAscii(fileNamePart(path)), path);

  FontFileTable table;
  for (const FontRow& row : fontRows()) {
    // Points into byName, which stays unchanged during the loop, until the path is copied into the
    // table.
    const std::string* found = nullptr;
    for (const auto* list : {&row.originalFiles, &row.linuxFiles}) {
      for (const char* file : *list) {
        auto it = byName.find(lowerAscii(file));
        if (it != byName.end()) {
          found = &it->second;
          break;
        }
      }
      // The inner break leaves only one list; without this one a Linux file would replace an
      // original already found.
      if (found) break;
    }
    // A row with no file present is left out, so the table offers only fonts that can be loaded by
    // path. "幼圆", for example, has no Linux file to fall back on.
    if (found) table.entries.emplace_back(row.displayName, *found);
  }
  return table;
}

std::vector<std::string> systemFontFiles() {
  std::vector<std::string> files;
  // A configuration of our own, so that nothing is shared with other users
  // of fontconfig in the process.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return files;
  // An empty pattern matches every font; the object set limits what comes back to the file path.
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
        files.emplace_back(reinterpret_cast<const char*>(file));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return files;
}

FontFileTable buildFontFileTable() { return buildFontFileTableFrom(systemFontFiles()); }

std::string fontFileForFamily(const std::string& family) {
  std::string found;
  if (family.empty()) return found;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return found;
  // Listing, unlike matching, never substitutes another family for an
  // unknown one; family names compare without regard to case.
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // The listed patterns carry only the properties named here, so each one the ranking reads must
  // be included.
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  if (set) {
    // The upright face of normal width nearest the regular weight
    // ("Regular", "Book").
    int bestDistance = 0;
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
      // A property the face does not report leaves its default in place and adds nothing to the
      // distance.
      int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
      FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
      FcPatternGetInteger(set->fonts[i], FC_WIDTH, 0, &width);
      // Regular weight is 80 and bold 200, so an upright bold face scores 120 and a regular italic
      // 1000: any upright face beats a slanted one.
      const int distance = std::abs(weight - FC_WEIGHT_REGULAR) + std::abs(width - FC_WIDTH_NORMAL) +
                           (slant == FC_SLANT_ROMAN ? 0 : 1000);
      const std::string path = reinterpret_cast<const char*>(file);
      // The first face is taken whatever its distance, so the initial bestDistance is never
      // compared. Equal distances go to the path that sorts first, which keeps the choice
      // independent of fontconfig's order.
      if (found.empty() || distance < bestDistance || (distance == bestDistance && path < found)) {
        found = path;
        bestDistance = distance;
      }
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return found;
}
