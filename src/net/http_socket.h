// Sockets of the HTTP client: connecting with a time-out, the keep-alive
// pool, and sends and receives bounded by the request's deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

using HttpClock = std::chrono::steady_clock;

// Connects to host:port; on failure writes the reason and returns -1.
int connectTcp(const std::string& host, int port, std::string& errorText);
// The socket appended last for host:port, else a new connection.
int takePooledSocket(const std::string& host, int port, std::string& errorText);
void returnPooledSocket(const std::string& host, int port, int socket);
void closeSocket(int socket);

// recv() that gives up at the receive time-out or at `deadline`, whichever
// comes first (-1 with errno EAGAIN).
ssize_t receiveSome(int socket, char* buffer, size_t size, HttpClock::time_point deadline);
// Sends everything or fails; never raises SIGPIPE.
bool sendAll(int socket, const char* data, size_t size, HttpClock::time_point deadline);
