// The text side of the HTTP client: URLs, the request head, the response
// head, chunk sizes and the form encoding.
#include <cstdio>
#include <cctype>
#include <cstring>

#include "net/http_client.h"

namespace {
// Folds ASCII letters alone, so header names compare the same under every locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(const std::string& text, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (lower(text[i]) != lower(prefix[i])) return false;
  return true;
}

// With equal lengths, a prefix match covers the whole text.
bool equalsNoCase(const std::string& text, const char* other) {
  return text.size() == std::strlen(other) && startsWithNoCase(text, other);
}

// A line break or other control byte in a URL, cookie or referer would end
// up as a header line of its own in the request.
bool hasControlByte(const std::string& text) {
  // The bytes are taken as unsigned: as signed values, UTF-8 bytes from 0x80 up would be negative,
  // fall below 0x20 and be refused.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// A fieldSize of 16 leaves room for 15 bytes: a 15-byte value stays whole, and a 16-byte one loses
// its last byte.
std::string cut(const std::string& value, size_t fieldSize) {
  return value.size() < fieldSize ? value : value.substr(0, fieldSize - 1);
}

// Content-Length as a decimal number; nothing for anything else.
std::optional<long long> parseDecimal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // Kept to tell a value without digits from a real "0".
  size_t digitsStart = i;
  // The largest result is 99999999999999999 * 10 + 9, which fits in a long long. Further digits
  // are read past without being added, so the check for trailing text still works.
  long long value = 0;
  // Exact up to 18 digits, so that a refusal names the length the peer sent;
  // anything longer stays far above the cap.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value < 100000000000000000LL) value = value * 10 + (text[i] - '0');
  // Catches an empty or blank value and also a signed one such as "-5", since the sign is not a
  // digit.
  if (i == digitsStart) return std::nullopt;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // Text after the number spoils all of it: "12abc" gives nothing, not 12.
  if (i != text.size()) return std::nullopt;
  return value;
}

std::string absoluteLocation(const std::string& requestUrl, const std::string& value) {
  if (startsWithNoCase(value, "http:") || startsWithNoCase(value, "https:")) return value;
  if (!value.empty() && value[0] == '/') {
    size_t slash = requestUrl.size() > 8 ? requestUrl.find('/', 8) : std::string::npos;
    return (slash == std::string::npos ? requestUrl : requestUrl.substr(0, slash)) + value;
  }
  size_t last = requestUrl.rfind('/');
  // A last slash below index 8 belongs to the scheme, so the URL has no path and needs a slash
  // added before the value.
  if (last == std::string::npos || last < 8) return requestUrl + "/" + value;
  return requestUrl.substr(0, last + 1) + value;
}

// "text/html; charset=utf-8" gives the type "text/html" and the charset "utf-8". Without a
// semicolon the whole value is the type and the charset stays as it was.
void parseContentType(const std::string& value, HttpHeader& header) {
  size_t semicolon = value.find(';');
  header.contentType = cut(value.substr(0, semicolon), HttpContentTypeSize);
  if (semicolon == std::string::npos) return;
  std::string rest = value.substr(semicolon + 1);
  // Written as a sum because rest.size() - 8 would wrap round to a huge number when fewer than 8
  // bytes are left.
  for (size_t i = 0; i + 8 <= rest.size(); ++i) {
    if (startsWithNoCase(rest.substr(i), "charset=")) {
      header.charset = cut(rest.substr(i + 8), HttpCharsetSize);
      return;
    }
  }
}

// Stores the value of one line if its name is known. The status line and unknown headers match no
// branch and change nothing; a repeated header overwrites the earlier value.
void parseHeaderLine(const std::string& requestUrl, const std::string& line,
                     HttpHeader& header) {
  auto valueAfter = [&](const char* prefix) { return line.substr(std::strlen(prefix)); };
  if (startsWithNoCase(line, "Content-Length: ")) {
    // A bad value leaves contentLength alone and sets the flag, so a caller can tell a malformed
    // length from an absent one, which is -1 without the flag.
    std::optional<long long> value = parseDecimal(valueAfter("Content-Length: "));
    if (value) header.contentLength = *value;
    else header.contentLengthInvalid = true;
  } else if (equalsNoCase(line, "Transfer-Encoding: chunked")) {
    header.isChunked = 1;
  } else if (startsWithNoCase(line, "Location: ")) {
    header.location = cut(absoluteLocation(requestUrl, valueAfter("Location: ")), HttpLocationSize);
  } else if (startsWithNoCase(line, "Connection: ")) {
    header.connection = cut(valueAfter("Connection: "), HttpConnectionSize);
  } else if (startsWithNoCase(line, "Content-Encoding: ")) {
    header.contentEncoding = cut(valueAfter("Content-Encoding: "), HttpContentEncodingSize);
  } else if (startsWithNoCase(line, "Content-Type: ")) {
    parseContentType(valueAfter("Content-Type: "), header);
  }
}
}  // namespace

// Works on bytes, not characters, so each byte of a UTF-8 sequence gets its own "%XX". For example
// "a b/" becomes "a+b%2F". outLength is written on success alone.
std::optional<std::string> urlEncode(const char* text, size_t length, size_t* outLength) {
  if (text == nullptr) return std::nullopt;
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // No byte grows to more than three, so the text is not reallocated while it is built.
  out.reserve(length * 3);
  for (size_t i = 0; i < length; ++i) {
    // Unsigned, because a negative char shifted right by 4 would index outside the hex table.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ') {
      out += '+';
    } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  if (outLength) *outLength = out.size();
  return out;
}

std::optional<UrlParts> parseUrl(const std::string& original) {
  if (hasControlByte(original)) return std::nullopt;
  if (!startsWithNoCase(original, "http") && original.compare(0, 2, "//") != 0)
    return std::nullopt;
  std::string url = original;
  size_t firstSlash = url.find('/');
  if (firstSlash == std::string::npos) return std::nullopt;
  size_t hostStart = firstSlash + 2;
  if (hostStart > url.size()) return std::nullopt;
  size_t pathStart = url.find('/', hostStart);
  // A URL that ends with its host gets "/" as path, since the request line needs one.
  if (pathStart == std::string::npos) {
    url += '/';
    pathStart = url.size() - 1;
  }
  UrlParts parts;
  parts.path = url.substr(pathStart);
  std::string hostPort = url.substr(hostStart, pathStart - hostStart);
  size_t colon = hostPort.find(':');
  parts.host = hostPort.substr(0, colon);
  if (colon == std::string::npos) {
    parts.port = url.compare(0, 6, "https:") == 0 ? 443 : 80;
    return parts;
  }
  // A port that is not a number from 1 to 65535 makes the URL unusable.
  std::string digits = hostPort.substr(colon + 1);
  // At most five digits keep the sum at 99999 or less, so port cannot overflow before its range is
  // checked.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  parts.port = port;
  return parts;
}

// Adds to `header` without resetting it, so the caller has to pass a fresh one for each response.
void parseResponseHeader(const std::string& requestUrl, const std::string& head,
                         HttpHeader& header) {
  size_t start = 0;
  // The last line has no line break: its end becomes head.size(), and the step of 2 then carries
  // start past the size and ends the loop. When start equals the size, substr() gives a harmless
  // empty line.
  while (start <= head.size()) {
    size_t end = head.find("\r\n", start);
    if (end == std::string::npos) end = head.size();
    parseHeaderLine(requestUrl, head.substr(start, end - start), header);
    start = end + 2;
  }
}

// Stops at the first character that is not a hexadecimal digit, so a chunk extension is ignored:
// "1a;x=y" gives 1 * 16 + 10 = 26. A line without digits gives 0, which parseChunkSizeLine exists
// to tell apart.
long long parseHexSize(const std::string& line) {
  size_t i = (line.size() >= 2 && (line[1] == 'x' || line[1] == 'X')) ? 2 : 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  // Growth stops once size exceeds 167772160. "FFFFFFFF" stays at 268435455 after seven digits: no
  // overflow, yet far above the body cap.
  long long size = 0;
  for (; i < line.size(); ++i) {
    char c = line[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    // Anything this large is refused by the body cap anyway.
    if (size <= MaxHttpBodySize * 16) size = size * 16 + digit;
  }
  return size;
}

std::optional<long long> parseChunkSizeLine(const std::string& line) {
  // Must skip the same prefix and blanks as parseHexSize, or the digit tested here would not be
  // the one that function starts from.
  size_t i = (line.size() >= 2 && (line[1] == 'x' || line[1] == 'X')) ? 2 : 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i >= line.size() || !std::isxdigit(static_cast<unsigned char>(line[i]))) return std::nullopt;
  return parseHexSize(line);
}

// Builds the head alone; for a POST it announces the size of the body, which has to be sent after
// it. A null cookie or referer counts as empty and leaves its line out.
std::optional<std::string> buildRequestHead(const UrlParts& url, const char* cookie,
                                            const char* referer, int keepAlive,
                                            const std::string* postBody) {
  std::string cookieText = cookie ? cookie : "";
  std::string refererText = referer ? referer : "";
  if (hasControlByte(url.path) || hasControlByte(url.host) || hasControlByte(cookieText) ||
      hasControlByte(refererText))
    return std::nullopt;
  std::string head = postBody ? "POST " : "GET ";
  head += url.path;
  // A conforming server does not answer an HTTP/1.0 request in chunks, so the closing kind of
  // request gets a plain body.
  head += keepAlive ? " HTTP/1.1" : " HTTP/1.0";
  head += "\r\nAccept: */*";
  head += "\r\nAccept-Language: zh-cn";
  head += "\r\nUser-Agent: ";
  head += HttpUserAgent;
  // Large enough for the 8 bytes before the name, 512 of the name, a colon, the port and the
  // terminating zero.
  char host[600];
  if (url.port == 80 || url.port == 443)
    std::snprintf(host, sizeof host, "\r\nHost: %.512s", url.host.c_str());
  else
    std::snprintf(host, sizeof host, "\r\nHost: %.512s:%d", url.host.c_str(), url.port);
  // The format above cuts the name at 512 bytes; a longer one is refused here rather than sent
  // shortened.
  if (url.host.size() > 512) return std::nullopt;
  head += host;
  if (!refererText.empty()) head += "\r\nReferer: " + refererText;
  if (postBody) {
    head += "\r\nContent-Type: application/x-www-form-urlencoded";
    head += "\r\nContent-Length: " + std::to_string(postBody->size());
  }
  head += keepAlive ? "\r\nConnection: keep-alive" : "\r\nConnection: close";
  if (!cookieText.empty()) head += "\r\nCookie: " + cookieText;
  // The first line break ends the last header, the second is the empty line that closes the head.
  head += "\r\n\r\n";
  // The head buffer holds 8192 bytes with its terminating zero.
  if (head.size() >= static_cast<size_t>(HTTP_BUFFER_SIZE)) return std::nullopt;
  return head;
}
