/*
 * Builds an HTML page around one GIF or video, with a list that switches the background between
 * black and white, and writes it as GBK. The page is joined as UTF-8 from constant pieces; the
 * path goes through fileAddress and then htmlText to fit the src attribute, while the title takes
 * the file name through htmlText alone. Conversion to GBK comes last, on the whole text, so
 * htmlText has to replace beforehand what GBK cannot hold.
 */
#include "render/viewer_page.h"

#include <cstdio>

#include "common/iconv_str.h"
#include "common/translation.h"
#include "platform/file_helpers.h"
#include "platform/new_files.h"

namespace {

// The charset named here must match the conversion in writeGbkPage. The title is left for
// pageTitle to open; the style pieces begin by closing it.
const char* const PageHead =
    "<!DOCTYPE HTML><html><head><meta http-equiv='Content-Type' content='text/html; "
    "charset=gbk'>";
const char* const GifStyle =
    "</title><style>body{margin:16px;margin-top:32px;text-align:center;background-color:#ffffff;}"
    "</style></head><body>";
const char* const VideoStyle =
    "</title><style>body{padding:16px;margin-top:32px;text-align:center;background-color:#000000;}"
    "</style></head><body>";
const char* const SelectStart = "<br><select name=\"bgc\" style=\"margin:32px;\" onChange=\"";
// Index 0 is the first option, so this script belongs to the page that starts white and lists
// white first; BlackFirst is its mirror. Only single quotes may appear, since it sits inside a
// double-quoted onChange.
const char* const WhiteFirst =
    "if(this.selectedIndex == 0){document.body.style.backgroundColor='#ffffff';}"
    "else{document.body.style.backgroundColor='#000000';}";
const char* const BlackFirst =
    "if(this.selectedIndex == 0){document.body.style.backgroundColor='#000000';}"
    "else{document.body.style.backgroundColor='#ffffff';}";
// The desktop player recommended to readers whose browser cannot play MP4.
const char* const PlayerName = "VLC media player";
const char* const PlayerAddress = "https://www.videolan.org/vlc/";

bool keptInAddress(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Expects a sequence of 1 to 4 bytes. The mask drops the length bits of the lead: for E2 82 AC it
// is 0x0F, leaving 2, and six bits from each further byte give 0x20AC.
unsigned codePoint(std::string_view sequence) {
  unsigned char lead = static_cast<unsigned char>(sequence[0]);
  unsigned value = sequence.size() == 1 ? lead : lead & (0x7F >> sequence.size());
  for (size_t i = 1; i < sequence.size(); ++i)
    value = (value << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  return value;
}

// A failed conversion and an empty result both count as not held.
bool gbkHolds(std::string_view sequence) {
  std::optional<std::string> gbk = utf8ToGbk(std::string(sequence));
  return gbk && !gbk->empty();
}

std::string pageTitle(const std::string& path, const char* style) {
  return std::string(PageHead) + "<title>" + htmlText(fileNamePart(path)) + style;
}

// Replaced whole through a new file and a rename: a link planted under the
// page's name is replaced, not followed, and a FIFO there is never opened.
bool writeGbkPage(const std::string& pagePath, const std::string& page) {
  // Converted before the file is touched, so a failure here leaves an existing page as it was.
  std::optional<std::string> gbk = utf8ToGbk(page);
  if (!gbk) return false;
  std::string error;
  return replaceFileWith(pagePath, *gbk, 0644, error);
}

}  // namespace

std::string fileAddress(const std::string& path) {
  std::string address = "file://";
  if (path.empty() || path[0] != '/') address += '/';
  for (unsigned char c : path) {
    if (keptInAddress(c)) {
      address += static_cast<char>(c);
    } else {
      char escaped[4];
      // The loop variable is unsigned, so a byte such as 0xE4 prints as two digits, %E4; that and
      // the terminator just fill the buffer.
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      address += escaped;
    }
  }
  return address;
}

std::string htmlText(std::string_view utf8) {
  std::string text;
  for (size_t i = 0; i < utf8.size();) {
    // Clipped to what is left, so a sequence cut off at the end of the text is not read past it.
    size_t length = std::min(sequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
    std::string_view sequence = utf8.substr(i, length);
    i += length;
    switch (sequence[0]) {
      // The continue goes on with the for loop, past the append below that would add the raw
      // character as well.
      case '&': text += "&amp;"; continue;
      case '<': text += "&lt;"; continue;
      case '>': text += "&gt;"; continue;
      case '"': text += "&quot;"; continue;
      case '\'': text += "&#39;"; continue;
      default: break;
    }
    if (length == 1 || gbkHolds(sequence))
      text += sequence;
    else
      text += "&#" + std::to_string(codePoint(sequence)) + ";";
  }
  return text;
}

std::string gifViewerPage(const std::string& gifPath) {
  return pageTitle(gifPath, GifStyle) + "<img src=\"" + htmlText(fileAddress(gifPath)) +
         "\" border=\"0\" />" + SelectStart + WhiteFirst + "\">" +
         tx("<option>白色背景</option><option>黑色背景</option></select></body></html>");
}

std::string videoViewerPage(const std::string& videoPath) {
  // The first message ends inside an open href attribute, so the address and the closing quote
  // must follow it directly.
  return pageTitle(videoPath, VideoStyle) + "<video controls autoplay loop src=\"" +
         htmlText(fileAddress(videoPath)) + "\">" +
         tx("<font color=red>当前浏览器不支持播放mp4视频，支持的浏览器有360极速浏览器、搜狗浏览器、谷歌浏览器等。"
         "<br><br>您也可以下载 <a target='_blank' style='color:red' href=\"") +
         PlayerAddress + "\">" + PlayerName + tx("</a> 来播放视频。</font></video>") + SelectStart +
         BlackFirst + "\">" + tx("<option>黑色背景</option><option>白色背景</option></select></body></html>");
}

bool writeGifViewerPage(const std::string& pagePath, const std::string& gifPath) {
  return writeGbkPage(pagePath, gifViewerPage(gifPath));
}

bool writeVideoViewerPage(const std::string& pagePath, const std::string& videoPath) {
  return writeGbkPage(pagePath, videoViewerPage(videoPath));
}
