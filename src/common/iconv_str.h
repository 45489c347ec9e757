// Character set conversion through iconv, with "//IGNORE" on the target set.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include "common/translation.h"

// Converts `input` (inputLength bytes) from `fromSet` to `toSet`. The output
// buffer is zero-filled first; `outputLength` receives the number of bytes
// written. Returns 0 on success, -1 when the conversion cannot be opened or
// fails. Characters the target set cannot hold are skipped; that still counts
// as success when all input was consumed.
int iconvStr(const char* fromSet, const char* toSet, const char* input, size_t inputLength,
             char* output, size_t capacity, size_t* outputLength);

// Wrappers: a buffer of twice the input length plus one byte.
std::optional<std::string> gbkToUtf8(const std::string& gbk);
std::optional<std::string> utf8ToGbk(const std::string& utf8);

// The message shown when a caller cannot go on without a conversion.
inline const char* const IconvErrorMessage = N_("iconvStr() 字符转码时发生错误");

// Converts or, failing that, shows the conversion message and ends the
// program with `exitCode`.
std::string utf8ToGbkOrExit(const std::string& utf8, int exitCode = -1);
std::string gbkToUtf8OrExit(const std::string& gbk, int exitCode = -1);
