// Small text helpers shared by every subsystem.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Removes spaces, tabs, carriage returns and line feeds at both ends.
std::string trim(std::string_view text);

// True when `text` ends with `suffix`, compared without regard to ASCII case.
bool endsWithNoCase(std::string_view text, std::string_view suffix);
// The number form the dialogs' fields take: an optional "-", a digit, then
// digits with at most one "." ("5." is a number, ".5" is not).
bool isDecimalNumberText(std::string_view text);

// A colour value 0x00BBGGRR as "#rrggbb" in lowercase hexadecimal.
std::string colourToHex(uint32_t colour);

// Length of a UTF-8 text in GBK bytes (a Chinese character counts 2). A text
// that GBK cannot hold has no GBK length.
std::optional<size_t> gbkByteLength(std::string_view utf8);

// The longest prefix of `utf8` whose GBK form fits in `maxBytes` bytes,
// cut only between characters.
std::string truncateToGbkBytes(std::string_view utf8, size_t maxBytes);

// Text from a peer made safe for a terminal or a message: control characters
// (C0, DEL and C1, so no escape sequence) removed, line feeds too unless
// kept, and cut between characters to at most `maxBytes` bytes, a cut
// marked with "...".
std::string printableText(std::string_view text, size_t maxBytes, bool keepLineBreaks = false);

// printf into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
