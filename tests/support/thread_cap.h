// Caps the worker threads of the jobs run while it lives (PELORIN_GIF_THREADS).
#pragma once

#include <cstdlib>
#include <string>

class ThreadCap {
public:
  explicit ThreadCap(int threads) {
    const char* saved = std::getenv("PELORIN_GIF_THREADS");
    hadValue_ = saved != nullptr;
    if (saved) saved_ = saved;
    setenv("PELORIN_GIF_THREADS", std::to_string(threads).c_str(), 1);
  }
  ~ThreadCap() {
    if (hadValue_) setenv("PELORIN_GIF_THREADS", saved_.c_str(), 1);
    else unsetenv("PELORIN_GIF_THREADS");
  }
  ThreadCap(const ThreadCap&) = delete;
  ThreadCap& operator=(const ThreadCap&) = delete;

private:
  std::string saved_;
  bool hadValue_ = false;
};
