#include "cli/cli_progress.h"

#include <csignal>
#include <cstdio>

void StderrProgress::setText(const std::string& text) {
  if (text == last_) return;
  last_ = text;
  std::fprintf(stderr, "%s\n", text.c_str());
}

namespace {
StopFlag* activeStop = nullptr;

void requestStop(int) {
  if (activeStop) activeStop->store(1);
}
}  // namespace

void stopOnSignals(StopFlag& stop) {
  static_assert(StopFlag::is_always_lock_free, "the stop flag is set from a signal handler");
  activeStop = &stop;
  struct sigaction action = {};
  action.sa_handler = requestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}
