#include "image/magick_temporary_names.h"

namespace {
// The characters of a file name the library makes ("magick-3f2K...").
bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

// Where the path that holds text[slash] begins: after a blank, a quote or
// a bracket, or at the start.
size_t pathStart(const std::string& text, size_t slash) {
  size_t start = slash;
  while (start > 0) {
    const char c = text[start - 1];
    if (c == ' ' || c == '\'' || c == '"' || c == '`' || c == '\n' || c == '\r' || c == '(' ||
        c == '[' || c == '\t')
      break;
    --start;
  }
  return start;
}
}  // namespace

std::string hideLibraryTemporaryNames(const std::string& text, const std::string& path) {
  static const std::string marker = "/magick-";
  std::string result;
  size_t done = 0;
  for (size_t found = text.find(marker); found != std::string::npos;
       found = text.find(marker, found + 1)) {
    if (found < done) continue;
    const size_t start = pathStart(text, found);
    size_t end = found + marker.size();
    while (end < text.size() && isNameCharacter(text[end])) ++end;
    result.append(text, done, start - done);
    result += path.empty() ? "(a temporary copy)" : path;
    done = end;
  }
  result.append(text, done, std::string::npos);
  return result;
}
