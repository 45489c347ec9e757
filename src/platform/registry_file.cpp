#include "platform/registry_file.h"

#include <cstdio>

namespace {
const char* const FileHeader = "Windows Registry Editor Version 5.00";

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

std::string_view trimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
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
        default: return std::nullopt;
      }
      continue;
    }
    out += c;
  }
  return std::nullopt;
}

std::optional<uint32_t> parseDword(std::string_view text) {
  if (text.size() < 7 || !equalNoCase(text.substr(0, 6), "dword:")) return std::nullopt;
  std::string_view digits = text.substr(6);
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

RegistryLine parseLine(std::string_view raw) {
  RegistryLine line;
  line.raw = std::string(raw);
  std::string_view text = trimSpaces(raw);
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    line.kind = RegistryLine::Kind::Section;
    line.section = std::string(text.substr(1, text.size() - 2));
    return line;
  }
  std::optional<std::string> name = takeQuoted(text);
  if (!name || text.empty() || text.front() != '=') return line;
  text.remove_prefix(1);
  RegistryValue value;
  if (!text.empty() && text.front() == '"') {
    std::optional<std::string> quoted = takeQuoted(text);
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

std::string valueLineText(std::string_view name, const RegistryValue& value) {
  std::string line = quoteRegistryText(name) + "=";
  if (value.type == RegistryValueType::String) return line + quoteRegistryText(value.text);
  char digits[16];
  std::snprintf(digits, sizeof digits, "dword:%08x", value.dword);
  return line + digits;
}

bool isSection(const RegistryLine& line, std::string_view subkey) {
  return line.kind == RegistryLine::Kind::Section && equalNoCase(line.section, sectionText(subkey));
}
}  // namespace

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
    std::string_view raw = text.substr(0, end);
    document.lines.push_back(parseLine(raw));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return document;
}

std::string formatRegistryText(const RegistryDocument& document) {
  std::string out;
  for (const RegistryLine& line : document.lines) out += line.raw + "\n";
  return out;
}

std::optional<RegistryValue> findRegistryValue(const RegistryDocument& document,
                                               std::string_view subkey, std::string_view name) {
  bool inSection = false;
  for (const RegistryLine& line : document.lines) {
    if (line.kind == RegistryLine::Kind::Section) inSection = isSection(line, subkey);
    else if (inSection && line.kind == RegistryLine::Kind::Value && equalNoCase(line.name, name))
      return line.value;
  }
  return std::nullopt;
}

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
    if (!trimSpaces(lines[i].raw).empty()) insertAt = i + 1;
  }
  if (!sectionFound) {
    if (lines.empty()) lines.push_back(parseLine(FileHeader));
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
