/*
 * A small HTTP server on the loopback address that leaves the replies to the test's handler. One
 * thread accepts, and each connection gets a worker that runs the handler on a ServerConnection.
 * Requests are recorded under mutex_, which also guards the open sockets and the workers. The
 * destructor stops the acceptor first, then wakes and joins the workers.
 */
#include "support/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

ServerConnection::ServerConnection(LocalHttpServer& server, int socket, int number)
    : server_(server), socket_(socket), number_(number) {}

// Gives nothing when the peer closes before a full head has come. Bytes beyond the request stay in
// pending_ for the next call, so one connection can carry several requests.
std::optional<ReceivedRequest> ServerConnection::readRequest() {
  char chunk[4096];
  size_t end;
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = recv(socket_, chunk, sizeof chunk, 0);
    if (n <= 0) return std::nullopt;
    pending_.append(chunk, static_cast<size_t>(n));
  }
  ReceivedRequest request;
  request.connection = number_;
  request.head = pending_.substr(0, end);
  pending_.erase(0, end + 4);
  size_t space = request.head.find(' ');
  request.method = request.head.substr(0, space);
  // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path starts at 4 and is 6 - 3 - 1 = 2
  // long.
  request.path = request.head.substr(space + 1, request.head.find(' ', space + 1) - space - 1);
  size_t length = 0;
  size_t at = request.head.find("\r\nContent-Length: ");
  // 18 is the length of the text searched for, line break included. Without that header the body
  // is taken as empty.
  if (at != std::string::npos) length = std::strtoul(request.head.c_str() + at + 18, nullptr, 10);
  while (pending_.size() < length) {
    ssize_t n = recv(socket_, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    pending_.append(chunk, static_cast<size_t>(n));
  }
  request.body = pending_.substr(0, length);
  pending_.erase(0, std::min(length, pending_.size()));
  server_.record(request);
  return request;
}

bool ServerConnection::send(std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the test program. A send may take part of the data, hence the loop.
    ssize_t n = ::send(socket_, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// One byte every 20 ms, going round the pattern, which must not be empty because its size is the
// divisor.
void ServerConnection::dripUntilClosed(std::string_view pattern) {
  for (size_t i = 0; !server_.stopping_; ++i) {
    if (!send(pattern.substr(i % pattern.size(), 1))) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void ServerConnection::repeatUntilClosed(std::string_view pattern) {
  while (!server_.stopping_ && send(pattern)) {
  }
}

void ServerConnection::waitForClose() {
  char chunk[4096];
  while (recv(socket_, chunk, sizeof chunk, 0) > 0) {
  }
}

void ServerConnection::close() {
  // The descriptor itself is closed by the worker after the handler returns, so its number cannot
  // be reused while still listed in open_.
  if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
}

LocalHttpServer::LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free one; getsockname then tells which.
  address.sin_port = 0;
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener_, 64);
  socklen_t size = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  if (pipe(stopPipe_) != 0) std::abort();
  // Started last, since the loop uses the listener and the pipe at once.
  acceptor_ = std::thread([this] { acceptLoop(); });
}

LocalHttpServer::~LocalHttpServer() {
  stopping_ = true;
  char byte = 1;
  if (write(stopPipe_[1], &byte, 1) != 1) std::abort();
  // After this no worker can be added, so the two loops below see the final lists.
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    for (int s : open_) shutdown(s, SHUT_RDWR);
  }
  // Joined without the lock: each worker needs mutex_ to take its socket off the list before it
  // ends.
  for (std::thread& t : workers_) t.join();
  ::close(listener_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

std::string LocalHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<ReceivedRequest> LocalHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string LocalHttpServer::response(const std::string& statusLine, const std::string& headers,
                                      const std::string& body) {
  return statusLine + "\r\n" + headers + "\r\n" + body;
}

void LocalHttpServer::record(const ReceivedRequest& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
}

void LocalHttpServer::acceptLoop() {
  for (;;) {
    pollfd p[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0) continue;
    if (p[1].revents) return;
    int s = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) continue;
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int number = ++accepted_;
    // Held until the worker is stored, so even a handler that returns at once waits to remove its
    // socket.
    std::lock_guard lock(mutex_);
    open_.push_back(s);
    workers_.emplace_back([this, s, number] {
      ServerConnection connection(*this, s, number);
      handler_(connection);
      {
        std::lock_guard inner(mutex_);
        open_.erase(std::find(open_.begin(), open_.end(), s));
      }
      ::close(s);
    });
  }
}
