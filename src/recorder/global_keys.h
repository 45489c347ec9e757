// F8 and F9 for the whole desktop, through a passive key grab on the root
// window. A press reaches us whichever window has the focus; we keep it, or
// hand it on to the focused program as if we had never seen it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class GlobalKeys {
public:
  // Called on the keys' own thread.
  struct Handlers {
    // F8 is kept only when this says yes; otherwise it goes on unchanged.
    std::function<bool()> takeF8;
    std::function<void()> f8;
    std::function<void()> f9;  // F9 is always kept
  };

  GlobalKeys();
  ~GlobalKeys();  // releases the grab
  GlobalKeys(const GlobalKeys&) = delete;
  GlobalKeys& operator=(const GlobalKeys&) = delete;

  // False when the display cannot be reached or another program holds F8 or
  // F9 (nothing stays grabbed then).
  bool start(Handlers handlers);
  void stop();
  bool running() const { return thread_.joinable(); }

private:
  void listen();
  struct Connection;
  std::unique_ptr<Connection> connection_;
  Handlers handlers_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
};
