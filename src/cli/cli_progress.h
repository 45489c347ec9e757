// What the long-running commands share: progress lines on standard error and
// Ctrl+C / termination requests that work as the stop button.
#pragma once

#include <string>

#include "common/progress.h"

// Progress on standard error, one line per new text.
class StderrProgress : public ProgressSink {
public:
  void setText(const std::string& text) override;

private:
  std::string last_;
};

// From now on SIGINT and SIGTERM set `stop`: the job stops at its next check
// and leaves no file behind. `stop` must outlive the process's use of it.
void stopOnSignals(StopFlag& stop);
