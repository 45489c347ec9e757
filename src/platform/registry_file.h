// The text layout of the per-user registry file, kept apart from the file
// handling so that parsing and writing can be tested on plain texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class RegistryValueType { String, Dword };

struct RegistryValue {
  RegistryValueType type = RegistryValueType::String;
  std::string text;     // String
  uint32_t dword = 0;   // Dword
};

// One line of the file. Lines that do not parse are kept as they are, so a
// hand-edited or damaged file never loses what it held when a value changes.
struct RegistryLine {
  enum class Kind { Section, Value, Other } kind = Kind::Other;
  std::string raw;      // the line as read (Other), or a cache of the text
  std::string section;  // Section: the key path after the root name
  std::string name;     // Value
  RegistryValue value;  // Value
};

struct RegistryDocument {
  std::vector<RegistryLine> lines;
};

inline const char* const RegistryRootName = "HKEY_CURRENT_USER";

RegistryDocument parseRegistryText(std::string_view text);
std::string formatRegistryText(const RegistryDocument& document);

// The value `name` of key `subkey` (names compared without regard to case).
std::optional<RegistryValue> findRegistryValue(const RegistryDocument& document,
                                               std::string_view subkey, std::string_view name);
// Replaces the value, or adds it (and its section when needed).
void setRegistryValue(RegistryDocument& document, std::string_view subkey, std::string_view name,
                      const RegistryValue& value);

// `"text"` with \" and \\ escaped (and line breaks, which a line cannot hold).
std::string quoteRegistryText(std::string_view text);
