// The image library names its own temporary copies in its messages
// ("/tmp/magick-3f2Kq9Xa"); a user knows only the file they gave.
#pragma once

#include <string>

// `text` with every path whose file name starts with "magick-" replaced by
// `path` (by "(a temporary copy)" when `path` is empty).
std::string hideLibraryTemporaryNames(const std::string& text, const std::string& path);
