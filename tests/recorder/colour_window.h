// A plain X window that fills itself with one colour after another on a
// timer: the known moving picture the recorder tests record.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "support/private_x_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <xcb/xcb.h>

class ColourWindow {
public:
  // Colours as 0xRRGGBB; changes every `periodMs`.
  ColourWindow(int x, int y, int width, int height, std::vector<uint32_t> colours, int periodMs)
      : colours_(std::move(colours)), periodMs_(periodMs) {
    // A connect interrupted by a signal fails at once; try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
      xcb_ = xcb_connect(nullptr, nullptr);
      if (!xcb_connection_has_error(xcb_)) break;
      xcb_disconnect(xcb_);
      xcb_ = nullptr;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!xcb_) {
      std::fprintf(stderr, "colour window: no X connection\n");
      return;
    }
    if (int error = xcb_connection_has_error(xcb_)) {
      std::fprintf(stderr, "colour window: X connection error %d\n", error);
      return;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(xcb_)).data;
    window_ = xcb_generate_id(xcb_);
    const uint32_t values[] = {colours_[0], 1};  // background, override-redirect
    xcb_create_window(xcb_, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(xcb_, window_);
    xcb_aux_sync();
    ok_ = true;
    thread_ = std::thread([this] { run(); });
  }

  ~ColourWindow() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (xcb_) xcb_disconnect(xcb_);
  }

  bool ok() const { return ok_; }
  int changes() const { return changes_; }

private:
  void xcb_aux_sync() {
    std::free(xcb_get_input_focus_reply(xcb_, xcb_get_input_focus(xcb_), nullptr));
  }

  void run() {
    size_t next = 1;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::milliseconds(periodMs_), [this] { return stop_; }))
          return;
      }
      const uint32_t colour = colours_[next++ % colours_.size()];
      xcb_change_window_attributes(xcb_, window_, XCB_CW_BACK_PIXEL, &colour);
      xcb_clear_area(xcb_, 0, window_, 0, 0, 0, 0);
      xcb_aux_sync();
      ++changes_;
    }
  }

  xcb_connection_t* xcb_ = nullptr;
  xcb_window_t window_ = 0;
  std::vector<uint32_t> colours_;
  int periodMs_;
  bool ok_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::atomic<int> changes_{0};
  std::thread thread_;
};

// An X server is there for tests that need one (the test command runs every
// test under a virtual one).
// Each test program gets an X server of its own, so that tests running side
// by side do not record each other's windows or move each other's pointer.
// Falls back to DISPLAY when Xvfb cannot be started.
inline void startPrivateXServer() {
  if (std::getenv("PELORIN_X_SERVER_READY")) return;  // a child of a test that made one
  usePrivateXServer();
}

// The connection stays open for the whole test run: an X server resets
// itself whenever its last client leaves, and connections made during the
// reset fail or wait.
inline bool haveXServer() {
  static xcb_connection_t* keptOpen = [] {
    startPrivateXServer();
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return static_cast<xcb_connection_t*>(nullptr);
    // A server in the middle of its reset refuses for a moment.
    for (int attempt = 0; attempt < 20; ++attempt) {
      xcb_connection_t* xcb = xcb_connect(nullptr, nullptr);
      if (!xcb_connection_has_error(xcb)) return xcb;
      xcb_disconnect(xcb);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return static_cast<xcb_connection_t*>(nullptr);
  }();
  return keptOpen != nullptr;
}

// Puts the pointer at (x, y) on the screen.
inline void warpPointer(int x, int y) {
  xcb_connection_t* xcb = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(xcb)) {
    xcb_disconnect(xcb);
    return;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(xcb)).data;
  xcb_warp_pointer(xcb, XCB_NONE, screen->root, 0, 0, 0, 0, static_cast<int16_t>(x),
                   static_cast<int16_t>(y));
  std::free(xcb_get_input_focus_reply(xcb, xcb_get_input_focus(xcb), nullptr));
  xcb_disconnect(xcb);
}
