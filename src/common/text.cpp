/*
 * Byte-level helpers for UTF-8 text. The GBK functions walk a text one sequence at a time, taking
 * its length from the lead byte, and gbkByteLength() converts each multibyte character by itself
 * to learn its size; truncateToGbkBytes() uses it for single characters.
 */
#include "common/text.h"

#include <cctype>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "common/iconv_str.h"

namespace {
bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// ASCII only, so the result does not depend on the C locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Number of bytes of the UTF-8 sequence that starts with `lead`.
size_t utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  // A stray continuation byte or invalid lead counts as one byte, so callers still advance.
  return 1;
}
}  // namespace

std::string trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isTrimmed(text[begin])) ++begin;
  while (end > begin && isTrimmed(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
  if (suffix.size() > text.size()) return false;
  size_t offset = text.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i)
    if (lower(text[offset + i]) != lower(suffix[i])) return false;
  return true;
}

std::string colourToHex(uint32_t colour) {
  char buffer[8];
  // Red is the lowest byte: 0x00112233 gives "#332211". Seven characters and the terminator fill
  // the buffer exactly.
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", colour & 0xFF, (colour >> 8) & 0xFF,
                (colour >> 16) & 0xFF);
  return buffer;
}

std::optional<size_t> gbkByteLength(std::string_view utf8) {
  size_t length = 0;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = utf8SequenceLength(static_cast<unsigned char>(utf8[i]));
    if (n == 1) {
      // Length 1 with the high bit set is no ASCII character but a broken sequence.
      if (static_cast<unsigned char>(utf8[i]) >= 0x80) return std::nullopt;
      ++length;
      ++i;
      continue;
    }
    if (i + n > utf8.size()) return std::nullopt;
    // Ask iconv strictly (no //IGNORE) whether GBK holds this character.
    auto gbk = utf8ToGbk(std::string(utf8.substr(i, n)));
    if (!gbk || gbk->empty()) return std::nullopt;
    length += gbk->size();
    i += n;
  }
  return length;
}

std::string truncateToGbkBytes(std::string_view utf8, size_t maxBytes) {
  size_t used = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t n = utf8SequenceLength(static_cast<unsigned char>(utf8[i]));
    // An incomplete sequence at the end is left out.
    if (i + n > utf8.size()) break;
    // A character GBK cannot hold is counted as 2 bytes rather than ending the text. For "a中b" and
    // a limit of 3, the costs 1 + 2 fit and "b" does not, so "a中" remains.
    size_t cost = n == 1 ? 1 : gbkByteLength(utf8.substr(i, n)).value_or(2);
    if (used + cost > maxBytes) break;
    used += cost;
    i += n;
  }
  return std::string(utf8.substr(0, i));
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures. It uses up its argument list, so it works on a copy and leaves
  // `args` for the second pass. A zero or negative size gives an empty string.
  int size = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string result;
  if (size > 0) {
    std::vector<char> buffer(static_cast<size_t>(size) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), fmt, args);
    result.assign(buffer.data(), static_cast<size_t>(size));
  }
  va_end(args);
  return result;
}

std::string printableText(std::string_view text, size_t maxBytes, bool keepLineBreaks) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A character's bytes: the lead byte and its continuation bytes.
    size_t length = 1;
    if (c >= 0xC0)
      while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
        ++length;
    // Tabs and carriage returns go even when line breaks are kept.
    const bool c0 = c < 0x20 && !(keepLineBreaks && c == '\n');
    // U+0080 to U+009F are encoded as C2 80 to C2 9F; from C2 A0 on the characters are kept.
    const bool c1 = c == 0xC2 && length == 2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    const bool stray = c >= 0x80 && c < 0xC0;  // a continuation byte without its lead
    if (!(c0 || c == 0x7F || c1 || stray)) {
      // The limit covers the kept text alone; the three dots come on top.
      if (out.size() + length > maxBytes) return out + "...";
      out.append(text.substr(i, length));
    }
    // The loop's own ++i steps over the last byte.
    i += length - 1;
  }
  return out;
}

bool isDecimalNumberText(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  int points = 0;
  // Starts after the digit already checked, so "-5.2" passes while "-" and "1.2.3" do not.
  for (++i; i < text.size(); ++i) {
    if (text[i] == '.') {
      if (++points > 1) return false;
    } else if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      return false;
    }
  }
  return true;
}
