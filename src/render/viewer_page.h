// The HTML pages that show a finished GIF or MP4 in the web browser. They are
// written in GBK, as one line; the file's name and address are escaped, since
// a file name may hold quotes, angle brackets, '#', '%' or spaces that would
// otherwise break the page or inject into it.
#pragma once

#include <string>
#include <string_view>

// "file://" and the absolute path, percent-encoded where a browser needs it
// (everything but letters, digits, "-._~/" as UTF-8 bytes).
std::string fileAddress(const std::string& path);

// Text as HTML character data or attribute value: & < > " ' escaped, and
// characters that GBK cannot hold as numeric references, so that the GBK
// page never loses them.
std::string htmlText(std::string_view utf8);

// The pages as UTF-8 text (what is written, before the GBK conversion).
std::string gifViewerPage(const std::string& gifPath);
std::string videoViewerPage(const std::string& videoPath);

// Write the page in GBK; false when the file cannot be created or written.
bool writeGifViewerPage(const std::string& pagePath, const std::string& gifPath);
bool writeVideoViewerPage(const std::string& pagePath, const std::string& videoPath);
