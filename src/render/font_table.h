// Caption fonts: display name -> font file, in the order of the font list.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct FontFileTable {
  std::vector<std::pair<std::string, std::string>> entries;  // display name, file path
  // The font file for a display name, or null.
  const std::string* find(const std::string& displayName) const;
  // The display names in font-list order.
  std::vector<std::string> displayNames() const;
};

// Looks up the font files through fontconfig: the original file names first,
// then the Linux equivalents for the same display names.
FontFileTable buildFontFileTable();

// The same choice made from a given list of font file paths (the files
// fontconfig knows); file names are matched without regard to case.
FontFileTable buildFontFileTableFrom(const std::vector<std::string>& fontFiles);

// Every font file fontconfig knows.
std::vector<std::string> systemFontFiles();

// A font file of a family fontconfig knows by that name (any letter case),
// its regular face when it has one; "" when no installed font has it.
std::string fontFileForFamily(const std::string& family);
