#include "common/iconv_str.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <vector>

#include "common/services.h"
#include "common/translation.h"

int iconvStr(const char* fromSet, const char* toSet, const char* input, size_t inputLength,
             char* output, size_t capacity, size_t* outputLength) {
  if (outputLength) *outputLength = 0;
  if (!output || capacity == 0) return -1;
  std::memset(output, 0, capacity);
  std::string target = std::string(toSet) + "//IGNORE";
  iconv_t cd = iconv_open(target.c_str(), fromSet);
  if (cd == reinterpret_cast<iconv_t>(-1)) return -1;

  char* in = const_cast<char*>(input);
  size_t inLeft = inputLength;
  char* out = output;
  size_t outLeft = capacity;
  size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
  int savedErrno = errno;
  // glibc reports EILSEQ after skipping unconvertible characters even when it
  // consumed everything, and on a long text it stops after each internal
  // chunk that held one: go on while it makes progress.
  while (result == static_cast<size_t>(-1) && savedErrno == EILSEQ && inLeft > 0) {
    const size_t before = inLeft;
    result = iconv(cd, &in, &inLeft, &out, &outLeft);
    savedErrno = errno;
    if (result == static_cast<size_t>(-1) && inLeft == before) break;
  }
  iconv_close(cd);
  if (outputLength) *outputLength = capacity - outLeft;

  // What counts is whether input is left.
  if (result == static_cast<size_t>(-1) && !(savedErrno == EILSEQ && inLeft == 0)) return -1;
  return 0;
}

namespace {
std::optional<std::string> convert(const char* from, const char* to, const std::string& text) {
  std::vector<char> buffer(text.size() * 2 + 1);
  size_t written = 0;
  if (iconvStr(from, to, text.data(), text.size(), buffer.data(), buffer.size(), &written) != 0)
    return std::nullopt;
  return std::string(buffer.data(), written);
}
}  // namespace

std::optional<std::string> gbkToUtf8(const std::string& gbk) {
  // A GBK character (two bytes) becomes at most three UTF-8 bytes, so twice
  // the length plus one is enough for any mix of ASCII and double bytes.
  return convert("GBK", "UTF-8", gbk);
}

std::optional<std::string> utf8ToGbk(const std::string& utf8) { return convert("UTF-8", "GBK", utf8); }

std::string utf8ToGbkOrExit(const std::string& utf8, int exitCode) {
  auto gbk = utf8ToGbk(utf8);
  if (!gbk) {
    showMessage(tx(IconvErrorMessage), tx(titles::Error), MessageIcon::Error);
    endProgram(exitCode);
  }
  return *gbk;
}

std::string gbkToUtf8OrExit(const std::string& gbk, int exitCode) {
  auto utf8 = gbkToUtf8(gbk);
  if (!utf8) {
    showMessage(tx(IconvErrorMessage), tx(titles::Error), MessageIcon::Error);
    endProgram(exitCode);
  }
  return *utf8;
}
