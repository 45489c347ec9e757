/*
 * Turns the bytes of the settings file into a list of lines, looks up or changes one value there,
 * and turns the list back into bytes. A write goes through decodeRegistryFile, parseRegistryText,
 * setRegistryValue, formatRegistryText and encodeRegistryFile, the last with the form that
 * decoding reported; a read can stop at findRegistryValue. Formatting joins only the raw text of
 * the lines, so a changed line needs its raw text rebuilt together with its parsed fields. The
 * functions keep no state between calls, and key and value names compare with ASCII case ignored.
 */
#include "platform/registry_file.h"

#include <cstdio>

namespace {
// Added only when a document has no lines at all. Parsing does not look for it, so a file without
// it still reads.
const char* const FileHeader = "Windows Registry Editor Version 5.00";

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds A to Z only. The bytes of letters beyond ASCII must match exactly, so an accented capital
// and its small form are different names.
bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

std::string_view trimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // CR is dropped at the back only: splitting a CR LF file at LF leaves the CR at the end of each
  // raw line.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// Reads a quoted text at the start of `text`; on success `text` is left just
// after the closing quote.
std::optional<std::string> takeQuoted(std::string_view& text) {
  if (text.empty() || text.front() != '"') return std::nullopt;
  std::string out;
  for (size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      // The caller's view moves only here, so a failed call leaves it as it was.
      text.remove_prefix(i + 1);
      return out;
    }
    if (c == '\\') {
      if (++i >= text.size()) return std::nullopt;
      switch (text[i]) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        // An unknown escape fails the whole text, which makes parseLine keep the line as Other
        // with its raw text intact.
        default: return std::nullopt;
      }
      continue;
    }
    out += c;
  }
  return std::nullopt;
}

std::optional<uint32_t> parseDword(std::string_view text) {
  // Seven characters are the prefix and at least one digit.
  if (text.size() < 7 || !equalNoCase(text.substr(0, 6), "dword:")) return std::nullopt;
  std::string_view digits = text.substr(6);
  // Eight hex digits fill 32 bits exactly; a ninth would shift the first one out.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    // Each digit moves the earlier ones up four bits: "dword:1f" gives 1, then 1 << 4 | 15 = 31.
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

// Starts from a line of kind Other that already holds its raw text, and sets another kind only
// once the whole line has parsed. Each early return therefore yields a line that is written back
// unchanged and that lookups pass over.
RegistryLine parseLine(std::string_view raw) {
  RegistryLine line;
  line.raw = std::string(raw);
  std::string_view text = trimSpaces(raw);
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    line.kind = RegistryLine::Kind::Section;
    // Holds everything between the brackets, root name included, which is the form sectionText
    // builds for comparison.
    line.section = std::string(text.substr(1, text.size() - 2));
    return line;
  }
  std::optional<std::string> name = takeQuoted(text);
  if (!name || text.empty() || text.front() != '=') return line;
  text.remove_prefix(1);
  RegistryValue value;
  if (!text.empty() && text.front() == '"') {
    std::optional<std::string> quoted = takeQuoted(text);
    // Only blanks may follow the closing quote; with anything else there the line stays Other, so
    // the extra text is not lost.
    if (!quoted || !trimSpaces(text).empty()) return line;
    value.type = RegistryValueType::String;
    value.text = std::move(*quoted);
  } else {
    std::optional<uint32_t> dword = parseDword(trimSpaces(text));
    if (!dword) return line;
    value.type = RegistryValueType::Dword;
    value.dword = *dword;
  }
  line.kind = RegistryLine::Kind::Value;
  line.name = std::move(*name);
  line.value = std::move(value);
  return line;
}

std::string sectionText(std::string_view subkey) {
  return std::string(RegistryRootName) + "\\" + std::string(subkey);
}

// Builds the raw text that parseLine reads back to the same name and value, for example
// "Width"=dword:0000001f for the number 31.
std::string valueLineText(std::string_view name, const RegistryValue& value) {
  std::string line = quoteRegistryText(name) + "=";
  if (value.type == RegistryValueType::String) return line + quoteRegistryText(value.text);
  // The longest result is 6 characters of prefix, 8 digits and the terminating zero, 15 bytes in
  // all.
  char digits[16];
  std::snprintf(digits, sizeof digits, "dword:%08x", value.dword);
  return line + digits;
}

bool isSection(const RegistryLine& line, std::string_view subkey) {
  return line.kind == RegistryLine::Kind::Section && equalNoCase(line.section, sectionText(subkey));
}
}  // namespace

// The inverse of takeQuoted: the four escapes here are the four it accepts, so a new one must be
// added in both. Escaping LF matters most, as parseRegistryText would split the value into two
// lines at a bare one.
std::string quoteRegistryText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

RegistryDocument parseRegistryText(std::string_view text) {
  RegistryDocument document;
  while (!text.empty()) {
    size_t end = text.find('\n');
    // Without a further LF, `end` is npos and substr takes the rest. The CR of a CR LF pair stays
    // in the raw line.
    std::string_view raw = text.substr(0, end);
    document.lines.push_back(parseLine(raw));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return document;
}

std::string formatRegistryText(const RegistryDocument& document) {
  std::string out;
  // Each line gets an LF, so a last line that was read without one gains it on writing.
  for (const RegistryLine& line : document.lines) out += line.raw + "\n";
  return out;
}

// Returns the first match in file order. A key may have several sections, and the search goes on
// through all of them until a value is found.
std::optional<RegistryValue> findRegistryValue(const RegistryDocument& document,
                                               std::string_view subkey, std::string_view name) {
  bool inSection = false;
  for (const RegistryLine& line : document.lines) {
    // Each section line decides anew, so a section of another key ends the matching one.
    if (line.kind == RegistryLine::Kind::Section) inSection = isSection(line, subkey);
    else if (inSection && line.kind == RegistryLine::Kind::Value && equalNoCase(line.name, name))
      return line.value;
  }
  return std::nullopt;
}

// Replaces the first match, in the same order as findRegistryValue, so a later lookup gives the
// new value even when the name occurs twice. If there is no match, the line is inserted, and its
// section is created when the key has none.
void setRegistryValue(RegistryDocument& document, std::string_view subkey, std::string_view name,
                      const RegistryValue& value) {
  RegistryLine line;
  line.kind = RegistryLine::Kind::Value;
  line.name = std::string(name);
  line.value = value;
  line.raw = valueLineText(name, value);

  auto& lines = document.lines;
  bool inSection = false;
  for (RegistryLine& existing : lines) {
    if (existing.kind == RegistryLine::Kind::Section) inSection = isSection(existing, subkey);
    else if (inSection && existing.kind == RegistryLine::Kind::Value &&
             equalNoCase(existing.name, name)) {
      line.name = existing.name;  // keep the stored spelling
      // The raw text was built with the caller's spelling and has to be made again to agree with
      // the stored name.
      line.raw = valueLineText(line.name, value);
      existing = std::move(line);
      return;
    }
  }
  // A new value goes after the last non-blank line of the first matching section.
  bool sectionFound = false;
  size_t insertAt = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!sectionFound) {
      if (isSection(lines[i], subkey)) {
        sectionFound = true;
        insertAt = i + 1;
      }
      continue;
    }
    if (lines[i].kind == RegistryLine::Kind::Section) break;
    // Blank lines do not move the insertion point, so the gap before the next section stays below
    // the new value. With the section at index 2, a value at 3, a blank at 4 and the next section
    // at 5, the new line goes in at 4.
    if (!trimSpaces(lines[i].raw).empty()) insertAt = i + 1;
  }
  if (!sectionFound) {
    if (lines.empty()) lines.push_back(parseLine(FileHeader));
    // Sets the new section apart with one blank line, unless the document already ends in one. An
    // empty document becomes header, blank, section, value.
    if (!trimSpaces(lines.back().raw).empty()) lines.push_back(parseLine(""));
    RegistryLine section;
    section.kind = RegistryLine::Kind::Section;
    section.section = sectionText(subkey);
    section.raw = "[" + section.section + "]";
    lines.push_back(std::move(section));
    insertAt = lines.size();
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
}

namespace {
using Encoding = RegistryFileForm::Encoding;

// Needs two bytes at `at`; callers check the length first. The bytes 41 00 give 0x41 in
// little-endian order and 0x4100 in big-endian.
unsigned unitAt(std::string_view bytes, size_t at, Encoding encoding) {
  const auto first = static_cast<unsigned char>(bytes[at]);
  const auto second = static_cast<unsigned char>(bytes[at + 1]);
  return encoding == Encoding::Utf16Le ? first | second << 8 : first << 8 | second;
}

void appendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// False for bytes that are no UTF-16: an odd count, a NUL or a lone surrogate.
bool utf16ToUtf8(std::string_view bytes, Encoding encoding, std::string& out) {
  if (bytes.size() % 2 != 0) return false;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    uint32_t unit = unitAt(bytes, i, encoding);
    if (unit == 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // The second half of a pair takes bytes i + 2 and i + 3, so a high surrogate at the very end
      // is refused before reading past it.
      if (i + 3 >= bytes.size()) return false;
      const uint32_t low = unitAt(bytes, i + 2, encoding);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600. The extra step below skips the second half.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    appendUtf8(out, unit);
  }
  return true;
}

// The next code point of UTF-8 `text` at `at` (moved past it); nullopt for
// a byte that starts no well-formed sequence.
std::optional<uint32_t> nextCodePoint(std::string_view text, size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3
                                          : lead >= 0xC2               ? 2
                                                                       : 0;
  if (length == 0 || at + length > text.size()) return std::nullopt;
  // The mask keeps the payload bits of the lead byte: for length 2 it is 0x1F, so C3 A9 gives 3,
  // then 3 << 6 | 0x29 = 0xE9.
  uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = code << 6 | (next & 0x3F);
  }
  // Smallest code point for each length, indexed by length. It refuses overlong forms: E0 80 AF
  // would decode to 0x2F, which is below 0x800.
  static const uint32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return std::nullopt;
  at += length;
  return code;
}

void appendUnit(std::string& out, uint32_t unit, Encoding encoding) {
  const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
  out += encoding == Encoding::Utf16Le ? low : high;
  out += encoding == Encoding::Utf16Le ? high : low;
}

std::string withCrLf(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR is added only where none stands before the LF. Lines kept as read still carry theirs,
    // while rebuilt lines do not, and both must end in a single CR LF.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}
}  // namespace

RegistryFileText decodeRegistryFile(std::string_view bytes) {
  RegistryFileText result;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // A candidate form only: it reaches the result if the bytes decode with it, and otherwise the
  // default form stays, so the bytes are later written as they are.
  RegistryFileForm utf16;
  if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
    utf16 = {Encoding::Utf16Le, true, false};
  } else if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
    utf16 = {Encoding::Utf16Be, true, false};
  } else if (bytes.size() >= 2 && byte(0) != 0 && byte(1) == 0) {
    // Without a mark, a zero as the second byte suggests an ASCII character in little-endian
    // order; the branch below is the mirror case.
    utf16.encoding = Encoding::Utf16Le;  // an export that lost its mark
  } else if (bytes.size() >= 2 && byte(0) == 0 && byte(1) != 0) {
    utf16.encoding = Encoding::Utf16Be;
  }
  // A real export is lines of text: bytes that decode without one line
  // break are damaged 8-bit text that happens to start like UTF-16.
  std::string text;
  if (utf16.encoding != Encoding::Utf8 &&
      utf16ToUtf8(bytes.substr(utf16.byteOrderMark ? 2 : 0), utf16.encoding, text) &&
      text.find('\n') != std::string::npos) {
    result.text = std::move(text);
    result.form = utf16;
  } else {
    result.text = std::string(bytes);
  }
  // Set after the form is assigned, which would overwrite it. One CR LF anywhere is enough for
  // encoding to end all lines that way.
  result.form.crLf = result.text.find("\r\n") != std::string::npos;
  return result;
}

std::optional<std::string> encodeRegistryFile(std::string_view text, const RegistryFileForm& form) {
  const std::string lines = form.crLf ? withCrLf(text) : std::string(text);
  // 8-bit text is returned without checking its sequences, so damaged bytes that decoding took as
  // they were can still be written.
  if (form.encoding == Encoding::Utf8) return lines;
  std::string out;
  if (form.byteOrderMark) appendUnit(out, 0xFEFF, form.encoding);
  for (size_t at = 0; at < lines.size();) {
    std::optional<uint32_t> code = nextCodePoint(lines, at);
    if (!code) return std::nullopt;
    if (*code < 0x10000) {
      appendUnit(out, *code, form.encoding);
    } else {
      // Splits the value above 0x10000 into two ten-bit halves: 0x1F600 leaves 0xF600, giving D800
      // + 0x3D and DC00 + 0x200.
      appendUnit(out, 0xD800 + ((*code - 0x10000) >> 10), form.encoding);
      appendUnit(out, 0xDC00 + ((*code - 0x10000) & 0x3FF), form.encoding);
    }
  }
  return out;
}
