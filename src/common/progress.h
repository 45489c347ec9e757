// What a long job tells whoever watches it. Each job reports through one of
// these; the GUI turns it into a progress window, the command-line tool into
// lines on standard error, a test into a record.
#pragma once

#include <atomic>
#include <string>

enum class JobOutcome { Finished, Stopped };

class ProgressSink {
public:
  virtual ~ProgressSink() = default;
  virtual void setRange(int /*total*/) {}
  virtual void setText(const std::string& /*text*/) {}
  virtual void setPosition(int /*position*/) {}
  virtual void setStopEnabled(bool /*enabled*/) {}
  // Sent once at the very end of a run.
  virtual void complete(JobOutcome /*outcome*/) {}
};

// The stop request shared between a job and whoever may stop it.
using StopFlag = std::atomic<int>;
