// One HTTP request: connect or take a pooled socket, send the head, read the
// response head and body, follow redirects, retry a failed keep-alive
// request once on a fresh connection.
#include "net/http_client.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "common/text.h"
#include "common/translation.h"
#include "net/http_socket.h"

namespace {
enum class Outcome { Success, Failure, Redirect };

// The state of one attempt on one socket.
struct Exchange {
  Exchange(const std::string& u, const UrlParts& p, int k) : url(u), parts(p), keepAlive(k) {}
  const std::string& url;
  const UrlParts& parts;
  int keepAlive;
  int socket = -1;
  HttpClock::time_point deadline;
  char buffer[HTTP_BUFFER_SIZE + 1] = {};
  size_t held = 0;  // bytes in buffer
  HttpHeader header;
  long long received = 0;  // body bytes
  bool chunkCompleted = false;
  ssize_t lastRet = 0;
  int lastErrno = 0;
};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(const char* data, size_t size, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (size < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (lower(data[i]) != lower(prefix[i])) return false;
  return true;
}

bool statusIs(const Exchange& x, const char* a, const char* b) {
  return startsWithNoCase(x.buffer, x.held, a) || startsWithNoCase(x.buffer, x.held, b);
}

bool equalsNoCase(const std::string& text, const char* other) {
  return text.size() == std::strlen(other) && startsWithNoCase(text.data(), text.size(), other);
}

Outcome fail(HttpResult& result, int kind, std::string text) {
  result.errorKind = kind;
  result.errorText = std::move(text);
  return Outcome::Failure;
}

ssize_t receive(Exchange& x, char* into, size_t size) {
  x.lastRet = receiveSome(x.socket, into, size, x.deadline);
  x.lastErrno = x.lastRet < 0 ? errno : 0;
  return x.lastRet;
}

size_t findCrlf(const char* data, size_t from, size_t end) {
  for (size_t i = from; i + 1 < end; ++i)
    if (data[i] == '\r' && data[i + 1] == '\n') return i;
  return std::string::npos;
}

// Receives until the buffer holds a whole head; returns the position of its
// closing "\r\n\r\n".
std::optional<size_t> readHead(Exchange& x, HttpResult& result) {
  for (;;) {
    std::string_view data(x.buffer, x.held);
    size_t end = data.find("\r\n\r\n");
    if (end != std::string_view::npos) return end;
    if (x.held >= static_cast<size_t>(HTTP_BUFFER_SIZE)) {
      fail(result, HttpErrorResponse, tx("读取 HTTP_BUFFER_SIZE 字节, 还没有读取完整个 HTTP Head."));
      return std::nullopt;
    }
    ssize_t n = receive(x, x.buffer + x.held, HTTP_BUFFER_SIZE - x.held);
    if (n <= 0) {
      fail(result, HttpErrorResponse,
           format(tx("读取 HTTP Head 失败: 已接收:%zu, ret:%zd, errno:%d"), x.held, n, x.lastErrno));
      return std::nullopt;
    }
    x.held += static_cast<size_t>(n);
  }
}

// Moves the bytes from `from` on to the start of the buffer.
void keepFrom(Exchange& x, size_t from) {
  std::memmove(x.buffer, x.buffer + from, x.held - from);
  x.held -= from;
}

// Grows the body, never reserving more than the cap needs, so that a
// hostile peer cannot make the buffer double past it.
bool growBody(std::string& body, size_t size, HttpResult& result) {
  constexpr size_t Ceiling = static_cast<size_t>(MaxHttpBodySize) + HTTP_BUFFER_SIZE + 1;
  try {
    if (size > body.capacity())
      body.reserve(std::max(size, std::min(body.capacity() * 2, Ceiling)));
    body.resize(size);
    return true;
  } catch (const std::exception&) {
    fail(result, HttpErrorResponse, format(tx("分配内存失败: %zu 字节"), size));
    return false;
  }
}

Outcome capExceeded(const Exchange& x, HttpResult& result, long long total) {
  return fail(result, HttpErrorResponse,
              format("header.contentLength: %lld, readTotal:%lld > 10M",
                     x.header.contentLength, total));
}

Outcome readSizedBody(Exchange& x, HttpResult& result, std::string& body) {
  long long length = x.header.contentLength;
  if (static_cast<long long>(x.held) > length)
    return fail(result, HttpErrorResponse,
                format(tx("读取的数据大小:%zu, http header 返回的 Content-Length:%lld"), x.held,
                       length));
  if (!growBody(body, static_cast<size_t>(length), result)) return Outcome::Failure;
  std::memcpy(body.data(), x.buffer, x.held);
  x.received = static_cast<long long>(x.held);
  while (x.received < length) {
    ssize_t n = receive(x, body.data() + x.received, static_cast<size_t>(length - x.received));
    if (n <= 0) break;
    x.received += n;
  }
  body.resize(static_cast<size_t>(x.received));
  return Outcome::Success;
}

Outcome readUntilClose(Exchange& x, HttpResult& result, std::string& body) {
  // The whole cap at once: pages that are never written cost nothing.
  try {
    body.reserve(static_cast<size_t>(MaxHttpBodySize) + HTTP_BUFFER_SIZE + 1);
  } catch (const std::exception&) {
    return fail(result, HttpErrorResponse,
                format(tx("分配内存失败: %zu 字节"), static_cast<size_t>(MaxHttpBodySize) + HTTP_BUFFER_SIZE + 1));
  }
  body.assign(x.buffer, x.held);
  x.received = static_cast<long long>(x.held);
  for (;;) {
    if (x.received > MaxHttpBodySize) return capExceeded(x, result, x.received);
    if (!growBody(body, static_cast<size_t>(x.received) + HTTP_BUFFER_SIZE, result))
      return Outcome::Failure;
    ssize_t n = receive(x, body.data() + x.received, HTTP_BUFFER_SIZE);
    if (n <= 0) break;
    x.received += n;
  }
  body.resize(static_cast<size_t>(x.received));
  return Outcome::Success;
}

// After the size-0 line: receive until what follows ends with "\r\n".
Outcome readLastChunkEnd(Exchange& x, HttpResult& result) {
  while (!(x.held >= 2 && x.buffer[x.held - 2] == '\r' && x.buffer[x.held - 1] == '\n')) {
    size_t room = HTTP_BUFFER_SIZE - x.held;
    if (room == 0)
      return fail(result, HttpErrorResponse,
                  tx("读取完 HTTP_BUFFER_SIZE 长度, 也没有找到 chunk 最后一个结束符"));
    ssize_t n = receive(x, x.buffer + x.held, room);
    if (n <= 0)
      return fail(result, HttpErrorResponse,
                  format(tx("读取chunk最后的结束符时出错: syCount:%zu, bufferSize:%zu, ret:%zd, "
                         "errno:%d"),
                         x.held, room, n, x.lastErrno));
    x.held += static_cast<size_t>(n);
  }
  x.chunkCompleted = true;
  return Outcome::Success;
}

// Copies one piece of `size` bytes into the body, from the buffer first and
// then straight from the socket. False when the stream ended inside it.
bool readPiece(Exchange& x, size_t& pos, long long size, std::string& body) {
  size_t take = std::min(static_cast<size_t>(size), x.held - pos);
  std::memcpy(body.data() + x.received, x.buffer + pos, take);
  pos += take;
  long long got = static_cast<long long>(take);
  while (got < size) {
    size_t ask = static_cast<size_t>(std::min<long long>(size - got, HTTP_BUFFER_SIZE));
    ssize_t n = receive(x, body.data() + x.received + got, ask);
    if (n <= 0) {
      x.received += got;
      return false;
    }
    got += n;
  }
  x.received += size;
  return true;
}

Outcome brokenChunk(HttpResult& result, const char* what) {
  return fail(result, HttpErrorResponse, format(tx("chunk 格式错误: %s"), what));
}

// Receives into the buffer after what it holds; false when the peer sent
// nothing more (or the buffer is full).
bool receiveMore(Exchange& x) {
  size_t room = HTTP_BUFFER_SIZE - x.held;
  ssize_t n = room > 0 ? receive(x, x.buffer + x.held, room) : 0;
  if (n <= 0) return false;
  x.held += static_cast<size_t>(n);
  return true;
}

Outcome readChunkedBody(Exchange& x, HttpResult& result, std::string& body) {
  size_t pos = 0;
  bool pieceEndDue = false;  // a piece was read: its "\r\n" comes next
  for (;;) {
    if (pieceEndDue) {
      if (x.held - pos < 2) {
        keepFrom(x, pos);
        pos = 0;
        if (!receiveMore(x)) {
          // Incomplete: the completion step decides.
          body.resize(static_cast<size_t>(x.received));
          return Outcome::Success;
        }
        continue;
      }
      if (x.buffer[pos] != '\r' || x.buffer[pos + 1] != '\n')
        return brokenChunk(result, tx("数据块后面没有 CRLF"));
      pos += 2;
      pieceEndDue = false;
    }
    size_t crlf = findCrlf(x.buffer, pos, x.held);
    if (crlf == std::string::npos) {
      keepFrom(x, pos);
      pos = 0;
      size_t room = HTTP_BUFFER_SIZE - x.held;
      ssize_t n = room > 0 ? receive(x, x.buffer + x.held, room) : 0;
      if (n <= 0)
        return fail(result, HttpErrorResponse,
                    format(tx("读取失败3: body大小:%u, 实际接收到的body大小:%zu, ret:%zd, errno:%d"),
                           // An absent length (-1) reads 4294967295 here, as always.
                           static_cast<unsigned>(static_cast<int>(x.header.contentLength)),
                           x.held, n, x.lastErrno));
      x.held += static_cast<size_t>(n);
      continue;
    }
    std::optional<long long> size = parseChunkSizeLine(std::string(x.buffer + pos, crlf - pos));
    if (!size) return brokenChunk(result, tx("大小行不是十六进制数"));
    pos = crlf + 2;
    if (*size == 0) {
      keepFrom(x, pos);
      return readLastChunkEnd(x, result);
    }
    if (x.received + *size > MaxHttpBodySize) return capExceeded(x, result, x.received + *size);
    if (!growBody(body, static_cast<size_t>(x.received + *size), result)) return Outcome::Failure;
    if (!readPiece(x, pos, *size, body)) {
      body.resize(static_cast<size_t>(x.received));
      return Outcome::Success;  // incomplete: the completion step decides
    }
    pieceEndDue = true;
  }
}

Outcome complete(Exchange& x, HttpResult& result, std::string& body) {
  const HttpHeader& h = x.header;
  bool success;
  if (x.keepAlive) {
    success = h.isChunked ? x.chunkCompleted : x.received == h.contentLength;
    if (!success) {
      std::string size = h.contentLength == -1 ? tx("未定义") : format("%lld", h.contentLength);
      return fail(result, HttpErrorResponse,
                  format("(fileSize:%s, readTotal:%lld), (header.isChunked:%d, "
                         "isChunkReceiveCompleted:%d)",
                         size.c_str(), x.received, h.isChunked, x.chunkCompleted ? 1 : 0));
    }
    // Only a socket whose response was read to its end can serve another.
    if (equalsNoCase(h.connection, "close")) closeSocket(x.socket);
    else returnPooledSocket(x.parts.host, x.parts.port, x.socket);
    x.socket = -1;
  } else {
    // A chunked body counts only with its last chunk.
    success = h.isChunked ? x.chunkCompleted
                          : (x.received == h.contentLength ||
                             (h.contentLength == -1 && x.received >= 1));
    if (!success)
      return fail(result, HttpErrorResponse,
                  format(tx("文件大小:%lld, 实际接收到的文件大小:%lld, ret:%zd, errno:%d"),
                         h.contentLength, x.received, x.lastRet, x.lastErrno));
  }
  result.ok = 1;
  result.bodyLength = static_cast<int>(body.size());
  result.body = std::move(body);
  return Outcome::Success;
}

Outcome readBody(Exchange& x, HttpResult& result) {
  const HttpHeader& h = x.header;
  if (h.contentLengthInvalid)
    return fail(result, HttpErrorResponse, tx("header.contentLength: 不是有效的数字"));
  if (h.contentLength > MaxHttpBodySize)
    return fail(result, HttpErrorResponse,
                format(tx("header.contentLength: %lld, 大于10M"), h.contentLength));
  std::string body;
  Outcome read = h.isChunked             ? readChunkedBody(x, result, body)
                 : h.contentLength != -1 ? readSizedBody(x, result, body)
                                         : readUntilClose(x, result, body);
  if (read != Outcome::Success) return read;
  return complete(x, result, body);
}

Outcome unexpectedStatus(const Exchange& x, HttpResult& result) {
  size_t shown = std::min<size_t>(x.held, 768);
  std::string data(x.buffer, shown);
  return fail(result, HttpErrorResponse, format(tx("返回错误的http状态码:\n%.512s"), data.c_str()));
}

// Reads the response head (over any interim 100 Continue heads) and acts on
// its status.
Outcome readResponse(Exchange& x, HttpResult& result) {
  for (;;) {
    std::optional<size_t> end = readHead(x, result);
    if (!end) return Outcome::Failure;
    result.header.assign(x.buffer, *end);
    result.hasHeader = true;
    x.header = HttpHeader{};
    parseResponseHeader(x.url, result.header, x.header);
    if (!startsWithNoCase(x.buffer, x.held, "HTTP/1.1 100 Continue")) break;
    // Bytes after the interim head already belong to the real response.
    keepFrom(x, *end + 4);
  }
  if (statusIs(x, "HTTP/1.1 200", "HTTP/1.0 200")) {
    if (!x.header.contentEncoding.empty())
      return fail(result, HttpErrorResponse,
                  format(tx("暂不支持处理 header.contentEncoding:%s"),
                         x.header.contentEncoding.c_str()));
    size_t bodyStart = result.header.size() + 4;
    keepFrom(x, bodyStart);
    return readBody(x, result);
  }
  bool redirect = statusIs(x, "HTTP/1.0 301", "HTTP/1.1 301") ||
                  statusIs(x, "HTTP/1.0 302", "HTTP/1.1 302");
  if (redirect && !x.header.location.empty()) return Outcome::Redirect;
  if (statusIs(x, "HTTP/1.0 404", "HTTP/1.1 404"))
    return fail(result, HttpErrorResponse, tx("404 Not Found - 文件不存在"));
  return unexpectedStatus(x, result);
}

Outcome exchange(Exchange& x, const std::string& head, const std::string* postBody,
                 HttpClock::time_point deadline, HttpResult& result) {
  if (HttpClock::now() >= deadline)
    return fail(result, HttpErrorRequest,
                format(tx("请求已超过 %d 毫秒的总时限"), httpTimeouts().totalMs));
  std::string errorText;
  x.socket = x.keepAlive ? takePooledSocket(x.parts.host, x.parts.port, errorText)
                         : connectTcp(x.parts.host, x.parts.port, errorText);
  if (x.socket < 0) return fail(result, HttpErrorRequest, errorText);
  x.deadline = deadline;
  bool sent = sendAll(x.socket, head.data(), head.size(), x.deadline) &&
              (!postBody || postBody->empty() ||
               sendAll(x.socket, postBody->data(), postBody->size(), x.deadline));
  if (!sent) return fail(result, HttpErrorRequest, "socket send() failed");
  return readResponse(x, result);
}
// One request with its redirects and its retry, all within one deadline, so
// that a chain of peers that trickle cannot hold a thread for long.
HttpResult requestUntil(const std::string& url, const char* cookie, const char* referer,
                        int keepAlive, int redirectDepth, const std::string* postBody,
                        HttpClock::time_point deadline) {
  HttpResult result;
  std::optional<UrlParts> parts = parseUrl(url);
  if (!parts) {
    fail(result, HttpErrorRequest, tx("网址不符合规范"));
    return result;
  }
  if (parts->port == 443) parts->port = 80;
  // A head that cannot be built fails the same way every time: no retry.
  std::optional<std::string> head = buildRequestHead(*parts, cookie, referer, keepAlive, postBody);
  if (!head) {
    fail(result, HttpErrorRequest, tx("HTTP 请求头过长或含有控制字符"));
    return result;
  }
  auto x = std::make_unique<Exchange>(url, *parts, keepAlive);
  Outcome outcome = exchange(*x, *head, postBody, deadline, result);
  // A socket still held here has an unread or broken response: never pooled.
  closeSocket(x->socket);
  std::string location = x->header.location;
  x.reset();
  if (outcome == Outcome::Redirect) {
    if (redirectDepth >= 8) {
      fail(result, HttpErrorResponse, tx("HTTP连继跳转已超过允许的次数。"));
      return result;
    }
    return requestUntil(location, cookie, referer, 1, redirectDepth + 1, nullptr, deadline);
  }
  if (outcome == Outcome::Failure && keepAlive && redirectDepth <= 7 && HttpClock::now() < deadline)
    return requestUntil(url, cookie, referer, 0, redirectDepth, postBody, deadline);
  return result;
}
}  // namespace

HttpResult httpRequest(const std::string& url, const char* cookie, const char* referer,
                       int keepAlive, int redirectDepth, const std::string* postBody) {
  return requestUntil(url, cookie, referer, keepAlive, redirectDepth, postBody,
                      HttpClock::now() + std::chrono::milliseconds(httpTimeouts().totalMs));
}

void freeHttpResult(HttpResult& result) { result = HttpResult{}; }
