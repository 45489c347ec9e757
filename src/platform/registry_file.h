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

// How the file's text is stored. The program writes UTF-8; a registry export
// made by a real registry editor is UTF-16 (little-endian, with a byte-order
// mark) with CR LF line ends. A file is written back in the form it was read.
struct RegistryFileForm {
  enum class Encoding { Utf8, Utf16Le, Utf16Be } encoding = Encoding::Utf8;
  bool byteOrderMark = false;  // UTF-16 only; a UTF-8 mark stays in the text
  bool crLf = false;           // the lines end in CR LF
};

struct RegistryFileText {
  std::string text;  // UTF-8
  RegistryFileForm form;
};

// The file's bytes as UTF-8 text and the form they had. Bytes that do not
// decode as UTF-16 lines (a damaged file: broken units, no line break) are
// taken as they are, as 8-bit text, so that their lines are kept.
RegistryFileText decodeRegistryFile(std::string_view bytes);
// The text in `form`; nullopt when it cannot be held there (text that is not
// UTF-8 in a UTF-16 file).
std::optional<std::string> encodeRegistryFile(std::string_view text, const RegistryFileForm& form);
