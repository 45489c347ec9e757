// Connecting, the keep-alive socket pool and bounded sends and receives.
#include "net/http_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "common/text.h"
#include "common/translation.h"
#include "net/http_client.h"

namespace {
// Guards the time limits and the fallback. Readers copy them under the lock and then work on the
// copy, so no network call runs while it is held. The pool has a lock of its own.
std::mutex configLock;
HttpTimeouts timeouts;
// Never destroyed, like the pool: a report still connecting on a detached
// thread at exit must not copy a destroyed text.
HttpFallback& fallback = *new HttpFallback;

// The pool's keys hash as h = h * 31 + byte, bytes taken as signed.
struct PoolKeyHash {
  // The sum is done in unsigned arithmetic because overflow of a signed int is undefined. "ab"
  // gives 97 * 31 + 98 = 3105. The cast to signed char gives the same hash on platforms where char
  // is unsigned.
  size_t operator()(const std::string& key) const {
    int h = 0;
    for (char c : key) h = static_cast<int>(static_cast<unsigned>(h) * 31u +
                                            static_cast<unsigned>(static_cast<signed char>(c)));
    return static_cast<size_t>(static_cast<unsigned>(h));
  }
};

using PoolMap = std::unordered_map<std::string, std::vector<int>, PoolKeyHash>;

// Created once and never destroyed: a request still running on a detached
// thread at exit must not find the pool gone.
std::mutex* poolLock = new std::mutex;
// Null until socket_pool_init() runs, so users of the pool test it under poolLock.
PoolMap* pool = nullptr;

// The host is used as spelled: two spellings that differ in case get separate entries.
std::string poolKey(const std::string& host, int port) { return format("%s:%d", host.c_str(), port); }

// Made for poll(): a negative time would mean waiting without end, so a deadline already past
// gives 0. The upper bound of 1 << 30 keeps the count within an int.
int millisecondsUntil(HttpClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - HttpClock::now());
  return left.count() < 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// Changes the one flag and keeps the socket's other status flags.
bool setBlocking(int socket, bool blocking) {
  int flags = fcntl(socket, F_GETFL, 0);
  if (flags < 0) return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(socket, F_SETFL, flags) == 0;
}

// Splits the limit into seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
void setTimeout(int socket, int option, int milliseconds) {
  timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
  setsockopt(socket, SOL_SOCKET, option, &tv, sizeof tv);
}

// An empty part matches nothing; find() alone would report it in every host, although an empty
// suffix means that there is no fallback.
bool containsText(const std::string& text, const std::string& part) {
  return !part.empty() && text.find(part) != std::string::npos;
}

// The first IPv4 address of `host` as dotted text.
bool resolveHost(const std::string& host, std::string& address) {
  addrinfo hints{};
  // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  char text[INET_ADDRSTRLEN] = {};
  auto* in = reinterpret_cast<sockaddr_in*>(found->ai_addr);
  bool ok = inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr;
  // The address is already copied into text, so the list can go, whether or not the conversion
  // worked.
  freeaddrinfo(found);
  address = text;
  return ok;
}

// Waits for a non-blocking connect; false with the reason on failure.
bool finishConnect(int socket, int connectMs, std::string& errorText) {
  pollfd p{socket, POLLOUT, 0};
  int ready;
  do ready = poll(&p, 1, connectMs);
  while (ready < 0 && errno == EINTR);
  if (ready == 0) {
    errorText = tx("使用非阻塞方式连接超时。");
    return false;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (ready < 0) error = ready;
  else if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error != 0) {
    errorText = format(tx("使用非阻塞方式连接发生错误，错误码:%d"), error);
    return false;
  }
  return true;
}
}  // namespace

void setHttpTimeouts(const HttpTimeouts& value) {
  std::lock_guard lock(configLock);
  timeouts = value;
}

HttpTimeouts httpTimeouts() {
  std::lock_guard lock(configLock);
  return timeouts;
}

void setHttpFallback(const HttpFallback& value) {
  std::lock_guard lock(configLock);
  fallback = value;
}

void socket_pool_init() {
  std::lock_guard lock(*poolLock);
  if (pool == nullptr) pool = new PoolMap;
}

// Resolves the name, connects in non-blocking mode so that connectMs can bound the wait, then
// makes the socket blocking again. The caller owns the returned socket; the failure paths after
// its creation close it.
int connectTcp(const std::string& host, int port, std::string& errorText) {
  if (host.empty()) {
    errorText = tx("域名 = null");
    return -1;
  }
  HttpTimeouts limits = httpTimeouts();
  HttpFallback vendor;
  {
    std::lock_guard lock(configLock);
    vendor = fallback;
  }
  std::string address;
  if (!resolveHost(host, address)) {
    // The fixed address is a last resort: resolution must have failed, the host must contain the
    // vendor's domain text and an address must be set.
    if (!containsText(host, vendor.vendorDomainSuffix) || vendor.vendorAddress.empty()) {
      errorText = format(tx("无法解析域名: %s"), host.c_str());
      return -1;
    }
    address = vendor.vendorAddress;
  }
  // Close-on-exec keeps programs started by this process from inheriting the connection.
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    errorText = "INVALID_SOCKET";
    return -1;
  }
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<uint16_t>(port));
  // A malformed fallback address is caught here as well and reported as a name that could not be
  // resolved.
  if (inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1) {
    errorText = format(tx("无法解析域名: %s"), host.c_str());
    close(s);
    return -1;
  }
  // If the mode cannot be changed, the connect below simply blocks, and connectMs does not apply
  // to it.
  bool nonBlocking = setBlocking(s, false);
  int result = connect(s, reinterpret_cast<sockaddr*>(&target), sizeof target);
  if (!nonBlocking) {
    if (result != 0) {
      errorText = "socket bio connect() failed";
      close(s);
      return -1;
    }
  } else {
    // EINPROGRESS is the normal answer of a non-blocking connect and leads to the wait below. A
    // result of 0 means that the connection is already there and needs no wait.
    if (result != 0 && errno != EINPROGRESS) {
      errorText = format(tx("使用非阻塞方式连接发生错误，错误码:%d"), errno);
      close(s);
      return -1;
    }
    if (result != 0 && !finishConnect(s, limits.connectMs, errorText)) {
      close(s);
      return -1;
    }
    // The send and receive time-outs set below act on blocking calls, so the mode has to be
    // restored first.
    if (!setBlocking(s, true)) {
      errorText = format(tx("将socket重置为阻塞模式出错, 错误码:%d\n"), errno);
      close(s);
      return -1;
    }
  }
  // Set once per connection: a pooled socket keeps these values, while receiveSome and sendAll
  // read the current limits at each call.
  setTimeout(s, SO_SNDTIMEO, limits.sendMs);
  setTimeout(s, SO_RCVTIMEO, limits.receiveMs);
  return s;
}

// The caller takes over the socket. A pooled one may have been closed by the peer while idle, so a
// first send or receive that fails does not prove that the host is down.
int takePooledSocket(const std::string& host, int port, std::string& errorText) {
  {
    std::lock_guard lock(*poolLock);
    // Without socket_pool_init() the request simply connects without the pool.
    if (pool != nullptr) {
      // Creates the entry even when there is no socket to take. returnPooledSocket accepts known
      // keys alone, so this is what lets the new connection be kept later.
      auto [entry, added] = pool->try_emplace(poolKey(host, port));
      if (!added && !entry->second.empty()) {
        int s = entry->second.back();
        entry->second.pop_back();
        return s;
      }
    }
  }
  // Reached after poolLock is released, so a slow connect does not hold up other requests.
  return connectTcp(host, port, errorText);
}

// Takes over the socket, to keep or to close; the caller must not use it afterwards. The response
// must have been read to its end, or the next request would take the leftover bytes for its own
// answer.
void returnPooledSocket(const std::string& host, int port, int socket) {
  std::lock_guard lock(*poolLock);
  if (pool != nullptr) {
    auto entry = pool->find(poolKey(host, port));
    if (entry != pool->end()) {
      entry->second.push_back(socket);
      return;
    }
  }
  // A key that is not in the pool cannot take the socket back.
  close(socket);
}

// Accepts the -1 of a failed connect, so callers need no test of their own.
void closeSocket(int socket) {
  if (socket >= 0) close(socket);
}

// Returns the bytes read, 0 when the peer has closed, or -1. With a receive limit of 10000 ms and
// 3000 ms left until the deadline, it waits at most 3000 ms.
ssize_t receiveSome(int socket, char* buffer, size_t size, HttpClock::time_point deadline) {
  int wait = std::min(httpTimeouts().receiveMs, millisecondsUntil(deadline));
  pollfd p{socket, POLLIN, 0};
  int ready;
  do ready = poll(&p, 1, wait);
  while (ready < 0 && errno == EINTR);
  if (ready == 0) {
    // poll() does not set errno when its time runs out, so the reason is set by hand.
    errno = EAGAIN;
    return -1;
  }
  if (ready < 0) return -1;
  // poll() also reports errors and hang-ups as ready; recv() then returns the actual outcome.
  ssize_t n;
  do n = recv(socket, buffer, size, 0);
  while (n < 0 && errno == EINTR);
  return n;
}

// On false, part of the data may already be sent, so the connection cannot carry another request.
bool sendAll(int socket, const char* data, size_t size, HttpClock::time_point deadline) {
  int sendMs = httpTimeouts().sendMs;
  while (size > 0) {
    pollfd p{socket, POLLOUT, 0};
    int ready;
    do ready = poll(&p, 1, std::min(sendMs, millisecondsUntil(deadline)));
    while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    // send() may take less than was offered; the loop moves on by what it took and waits for room
    // again.
    ssize_t n = send(socket, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
