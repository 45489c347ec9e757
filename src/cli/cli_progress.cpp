#include "cli/cli_progress.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "common/text.h"
#include "common/translation.h"

namespace {
// Lines into a file or pipe: at most four a second, besides the first and
// last of each stage.
constexpr auto LineInterval = std::chrono::milliseconds(250);
// The terminal line is redrawn at most ten times a second.
constexpr auto RedrawInterval = std::chrono::milliseconds(100);
constexpr int BarCells = 20;
// This soon after a stage's start the time left is a guess.
constexpr double EstimateMinimumSeconds = 0.5;

std::atomic<CliProgress*> active{nullptr};

std::string clockText(double seconds) {
  if (!(seconds >= 0) || seconds > 359999) return "--:--";
  const long whole = std::lround(seconds);
  if (whole >= 3600) return format("%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  return format("%ld:%02ld", whole / 60, whole % 60);
}
}  // namespace

ProgressStyle progressStyleFor(bool quiet) {
  if (quiet) return ProgressStyle::Quiet;
  return ::isatty(2) == 1 ? ProgressStyle::Terminal : ProgressStyle::Lines;
}

bool progressCount(const std::string& text, int& done, int& total) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  char* end = nullptr;
  const char* start = text.c_str() + colon + 1;
  const long first = std::strtol(start, &end, 10);
  if (end == start) return false;
  while (*end == ' ') ++end;
  if (*end != '/') return false;
  start = end + 1;
  const long second = std::strtol(start, &end, 10);
  if (end == start || first < 0 || second <= 0 || second > 1000000) return false;
  done = static_cast<int>(std::min(first, second));
  total = static_cast<int>(second);
  return true;
}

std::string progressStage(const std::string& text) { return text.substr(0, text.find(':')); }

std::string progressLine(const std::string& text, double fraction, double secondsLeft) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  const int filled = static_cast<int>(fraction * BarCells);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(BarCells - filled), '-');
  return format(tx("%s [%s] %3d%% %s left"), text.c_str(), bar.c_str(),
                static_cast<int>(fraction * 100), clockText(secondsLeft).c_str());
}

CliProgress::CliProgress(ProgressStyle style, FILE* out, Now now)
    : style_(style), out_(out), now_(std::move(now)) {
  stageStart_ = now_();
}

void CliProgress::setText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (text == text_) return;
  // Stages may take turns (the GIF export processes frames while later ones
  // load): a stage starts with its first text, not each time it comes back.
  const auto [start, stageBegins] = stageStarts_.emplace(progressStage(text), now_());
  stageStart_ = start->second;
  text_ = text;
  show(stageBegins);
}

void CliProgress::printMessage(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  clearLineLocked();
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

void CliProgress::clearLineLocked() {
  if (!lineOpen_) return;
  std::fprintf(out_, "\r\033[K");
  std::fflush(out_);
  lineOpen_ = false;
  shownOnce_ = false;  // draw again at the next report
}

void CliProgress::finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!lineOpen_) return;
  std::fprintf(out_, "\n");
  std::fflush(out_);
  lineOpen_ = false;
}

void CliProgress::show(bool stageChanged) {
  if (style_ == ProgressStyle::Quiet) return;
  const ProgressClock::time_point now = now_();
  if (style_ == ProgressStyle::Terminal) showOnTerminal(stageChanged, now);
  else showAsLine(stageChanged, now);
}

// "n / total" says item n is under way: n - 1 are done. The time left is
// what the done ones took, for the rest; a stage without a count (the
// optimisation, the final write) shows its text alone.
void CliProgress::showOnTerminal(bool stageChanged, ProgressClock::time_point now) {
  int current = 0, total = 0;
  const bool counted = progressCount(text_, current, total);
  const bool last = counted && current == total;
  if (shownOnce_ && !stageChanged && !last && now - lastShown_ < RedrawInterval) return;
  std::string line = text_;
  if (counted) {
    const int done = std::max(current - 1, 0);
    const double elapsed = std::chrono::duration<double>(now - stageStart_).count();
    const double left = done > 0 && elapsed >= EstimateMinimumSeconds
                            ? elapsed / done * (total - done)
                            : -1;
    line = progressLine(text_, static_cast<double>(current) / total, left);
  }
  std::fprintf(out_, "\r%s\033[K", line.c_str());
  std::fflush(out_);
  lastShown_ = now;
  shownOnce_ = true;
  lineOpen_ = true;
}

void CliProgress::showAsLine(bool stageChanged, ProgressClock::time_point now) {
  if (text_ == lastLine_) return;
  int done = 0, total = 0;
  const bool last = progressCount(text_, done, total) && done == total;
  if (shownOnce_ && !stageChanged && !last && now - lastShown_ < LineInterval) return;
  std::fprintf(out_, "%s\n", text_.c_str());
  std::fflush(out_);
  lastLine_ = text_;
  lastShown_ = now;
  shownOnce_ = true;
}

CliProgress* activeProgress() { return active.load(); }

void setActiveProgress(CliProgress* progress) { active.store(progress); }
