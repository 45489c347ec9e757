// Caption fonts: display name -> font file, in the order of the font list.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct FontFileTable {
  std::vector<std::pair<std::string, std::string>> entries;  // display name, file path
  // The font file for a display name, or null.
  const std::string* find(const std::string& displayName) const;
};

// Looks up the font files through fontconfig: the original file names first,
// then the Linux equivalents for the same display names.
FontFileTable buildFontFileTable();
