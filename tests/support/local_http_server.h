// A scripted HTTP server on 127.0.0.1 and an ephemeral port for network
// tests. Each connection runs the test's handler on its own thread; the
// handler reads requests and writes whatever bytes the case needs, well
// formed or not.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct ReceivedRequest {
  std::string head;  // request line and headers, without the closing empty line
  std::string body;
  std::string method;
  std::string path;
  int connection = 0;  // 1 for the first accepted connection, and so on
};

class LocalHttpServer;

class ServerConnection {
public:
  ServerConnection(LocalHttpServer& server, int socket, int number);
  // Reads one request head and its Content-Length body; nothing when the
  // peer closed first.
  std::optional<ReceivedRequest> readRequest();
  bool send(std::string_view data);
  // One byte per send with a short pause, until the peer goes away.
  void dripUntilClosed(std::string_view pattern);
  // Sends `pattern` again and again until the peer goes away.
  void repeatUntilClosed(std::string_view pattern);
  // Blocks until the peer closes (or the server stops).
  void waitForClose();
  void close();

private:
  LocalHttpServer& server_;
  int socket_;
  int number_;
  std::string pending_;
};

class LocalHttpServer {
public:
  using Handler = std::function<void(ServerConnection&)>;
  explicit LocalHttpServer(Handler handler);
  ~LocalHttpServer();

  int port() const { return port_; }
  std::string url(const std::string& path) const;
  std::vector<ReceivedRequest> requests() const;
  int connections() const { return accepted_; }

  // Handler helpers for common cases.
  static std::string response(const std::string& statusLine, const std::string& headers,
                              const std::string& body);

private:
  friend class ServerConnection;
  void acceptLoop();
  void record(const ReceivedRequest& request);

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  int stopPipe_[2] = {-1, -1};
  std::atomic<int> accepted_{0};
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;
  std::vector<int> open_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};
