// The program's own HTTP/1.x client over plain TCP: GET or form POST,
// redirects, Content-Length, read-until-close and chunked bodies, whole
// bodies in memory (at most 10 MiB), keep-alive sockets in a small pool.
// Every failure comes back as a text in the result; nothing is shown.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The receive buffer and the limit of a response head.
inline constexpr int HTTP_BUFFER_SIZE = 8192;
// The largest body the client accepts.
inline constexpr long long MaxHttpBodySize = 10485760;

inline const char* const HttpUserAgent =
    "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/91.0.4472.77 Safari/537.36";

enum HttpErrorKind : int {
  HttpErrorNone = 0,
  HttpErrorRequest = 1,   // bad URL, connection, send
  HttpErrorResponse = 2,  // the response was unusable
};

struct UrlParts {
  std::string host;
  std::string path;  // always begins with "/"
  int port = 80;
};

// Values of one response head; text fields are cut to their sizes (one byte
// of each size is the terminating zero of the original layout).
struct HttpHeader {
  long long contentLength = -1;  // -1 when absent
  int isChunked = 0;
  std::string location;         // 512 bytes, made absolute
  std::string connection;       // 16 bytes
  std::string contentEncoding;  // 32 bytes
  std::string contentType;      // 128 bytes
  std::string charset;          // 16 bytes
  bool contentLengthInvalid = false;  // a value that is not a decimal number
};

inline constexpr size_t HttpLocationSize = 512;
inline constexpr size_t HttpConnectionSize = 16;
inline constexpr size_t HttpContentEncodingSize = 32;
inline constexpr size_t HttpContentTypeSize = 128;
inline constexpr size_t HttpCharsetSize = 16;

struct HttpResult {
  int ok = 0;
  bool hasHeader = false;
  std::string header;  // the response head without its final empty line
  std::string body;    // success only
  int bodyLength = 0;
  int errorKind = HttpErrorNone;
  std::string errorText;  // failure only
};

// Time limits of one exchange. The connect, send and receive limits are those
// of each single operation; `totalMs` bounds a whole request, so that
// a peer that trickles bytes cannot hold a thread for ever: one request's
// redirects and its retry share that one limit.
struct HttpTimeouts {
  int connectMs = 10000;
  int sendMs = 10000;
  int receiveMs = 10000;
  int totalMs = 60000;
};

// Where the vendor's host can be reached when name resolution fails for it:
// a domain suffix (".example.com") and a fixed IPv4 address. Empty: none.
struct HttpFallback {
  std::string vendorDomainSuffix;
  std::string vendorAddress;
};

void setHttpTimeouts(const HttpTimeouts& timeouts);
HttpTimeouts httpTimeouts();
void setHttpFallback(const HttpFallback& fallback);

// Creates the socket pool (once); called at start-up before any keep-alive
// request. Without it keep-alive requests connect without the pool.
void socket_pool_init();

// cookie and referer may be null; a postBody makes the request a POST.
// Callers pass redirectDepth 0.
HttpResult httpRequest(const std::string& url, const char* cookie, const char* referer,
                       int keepAlive, int redirectDepth,
                       const std::string* postBody = nullptr);
void freeHttpResult(HttpResult& result);

// Form encoding of query values: space "+", 0-9 A-Z a-z - . _ kept, every
// other byte "%XX" in upper case. An absent text gives nothing.
std::optional<std::string> urlEncode(const char* text, size_t length, size_t* outLength = nullptr);

// The steps of a request, exposed for tests.
std::optional<UrlParts> parseUrl(const std::string& url);
void parseResponseHeader(const std::string& requestUrl, const std::string& head,
                         HttpHeader& header);
// Reads a chunk-size line: an optional two-character "0x" prefix, blanks and
// tabs, then hexadecimal digits. Saturates above the body cap.
long long parseHexSize(const std::string& line);
// A chunk-size line as parseHexSize reads it; nothing when no hexadecimal
// digit follows the prefix and blanks (broken framing, never a last chunk).
std::optional<long long> parseChunkSizeLine(const std::string& line);
// The request head in its order; nothing when it would not fit the
// 8192-byte head buffer or an input holds a line break or control byte.
std::optional<std::string> buildRequestHead(const UrlParts& url, const char* cookie,
                                            const char* referer, int keepAlive,
                                            const std::string* postBody);
