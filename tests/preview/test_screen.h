// A preview screen on real time for tests: records the pictures shown,
// and is shown and closed by the test's own thread, as the window is.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "preview/preview_playback.h"

// A screen on real time, closed by another thread, as the window is.
class ThreadedScreen : public PreviewScreen {
public:
  void beginPreview() override { state_ = PreviewWindowState::NotYetShown; }
  PreviewWindowState windowState() const override { return state_.load(); }
  void showPicture(const unsigned char* bytes, size_t size) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(bytes[0]);
    pictures_.emplace_back(reinterpret_cast<const char*>(bytes), size);
    if (shown_.size() == 1) firstShownAt_ = std::chrono::steady_clock::now();
    changed_.notify_all();
  }
  void sleepMilliseconds(int milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
  void playbackEnded() override {
    std::lock_guard lock(mutex_);
    endedAt_ = std::chrono::steady_clock::now();
    ended_ = true;
  }
  void show() { state_ = PreviewWindowState::Shown; }
  void close() { state_ = PreviewWindowState::Closed; }
  void waitForPictures(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return shown_.size() >= count; });
  }
  std::vector<int> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  std::vector<std::string> pictures() {
    std::lock_guard lock(mutex_);
    return pictures_;
  }
  bool ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  // From the first picture to the end of playback.
  std::chrono::steady_clock::duration firstPictureToEnd() {
    std::lock_guard lock(mutex_);
    return ended_ ? endedAt_ - firstShownAt_ : std::chrono::steady_clock::duration::zero();
  }

private:
  std::atomic<PreviewWindowState> state_{PreviewWindowState::NotYetShown};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> shown_;  // each picture's first byte
  std::vector<std::string> pictures_;
  bool ended_ = false;
  std::chrono::steady_clock::time_point firstShownAt_, endedAt_;
};

