// Progress of the long-running commands on standard error, as terminal users
// know it: on a terminal one line rewritten in place (stage, count, bar,
// percentage, time left); into a file or pipe the stage texts as lines, at
// most a few a second; with --quiet nothing.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <map>
#include <string>

#include "common/progress.h"

enum class ProgressStyle { Terminal, Lines, Quiet };

// Terminal when standard error is one, else Lines; Quiet when asked.
ProgressStyle progressStyleFor(bool quiet);

using ProgressClock = std::chrono::steady_clock;

// The count "n / total" in a progress text such as "加载图片:  12 / 300";
// false when the text has none.
bool progressCount(const std::string& text, int& done, int& total);
// The stage of a progress text: what comes before its ':', else all of it.
std::string progressStage(const std::string& text);

// The terminal line: the text, a bar of 20 cells, the percentage and the
// time left (or "--:--" while too little is done to tell).
std::string progressLine(const std::string& text, double fraction, double secondsLeft);

class CliProgress : public ProgressSink {
public:
  using Now = std::function<ProgressClock::time_point()>;
  explicit CliProgress(ProgressStyle style, FILE* out = stderr, Now now = ProgressClock::now);

  // A job's reports: the engine's texts ("加载图片:  12 / 300"), or the
  // tool's own ("reading images: 3 / 10"); the bar and the percentage come
  // from the count in the text. Safe from any thread.
  void setText(const std::string& text) override;
  // Prints a message on its own line: the terminal line is cleared first
  // and drawn again at the next report.
  void printMessage(const std::string& line);
  // Ends the terminal line for good (before the summary or the exit).
  void finish();

  ProgressStyle style() const { return style_; }

private:
  void clearLineLocked();
  void show(bool stageChanged);
  void showOnTerminal(bool stageChanged, ProgressClock::time_point now);
  void showAsLine(bool stageChanged, ProgressClock::time_point now);

  std::mutex mutex_;
  ProgressStyle style_;
  FILE* out_;
  Now now_;
  std::string text_;
  ProgressClock::time_point stageStart_;  // when the stage's first text came
  std::map<std::string, ProgressClock::time_point> stageStarts_;  // every stage seen
  ProgressClock::time_point lastShown_;
  bool shownOnce_ = false;
  std::string lastLine_;   // the last text written as a line
  bool lineOpen_ = false;  // a terminal line waits to be rewritten
};

// The process's progress display, for the messages that must clear its
// line; null while no command shows progress.
CliProgress* activeProgress();
void setActiveProgress(CliProgress* progress);
