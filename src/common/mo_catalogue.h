// A reader of GNU gettext's binary catalogues (.mo): the table of original
// texts and the table of their translations, both (length, offset) pairs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct MoCatalogue {
  std::string data;  // the whole file; the map's views point into it
  std::unordered_map<std::string_view, const char*> texts;
};

// The catalogue in `bytes`; nullopt when they are not a well-formed
// catalogue (wrong magic number, tables or texts outside the file).
std::optional<MoCatalogue> parseMoCatalogue(std::string bytes);
