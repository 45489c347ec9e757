// What one run of pelorin-gif-cli shares across its commands: the stop that
// Ctrl+C or a termination request asks for, the run's private work folder
// that every way out removes, and the services that print the engine's
// messages naming the user's file.
#pragma once

#include <string>

#include "common/progress.h"
#include "common/services.h"

inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;

// The stop flag of the run's job.
StopFlag& runStopFlag();
// From now on SIGINT and SIGTERM set the run's stop flag: the job stops at
// its next check, cleans up, and the tool exits with 128 + the signal.
void stopOnSignals();
// A job with a stop flag of its own (the video import) is stopped by the
// signals too; null to forget it.
void alsoStopOnSignals(StopFlag* flag);
// The signal that asked the run to stop, 0 when none did.
int stopSignal();
// `status`, or 128 + the signal when one stopped the run (130, 143).
int exitStatusFor(int status);

// The run's private folder in the temporary folder (mode 0700), made on
// first use; the image library's own temporary copies go there too. It and
// everything in it are removed on every exit path. "" when it cannot be made.
const std::string& runWorkFolder();
// Removes the work folder now (idempotent).
void removeRunWorkFolder();

// What the messages are about: the command, and the user's file while one
// is being read ("" for none).
void setMessageCommand(const std::string& command);
void setMessageSubject(const std::string& path);

// With --quiet only errors are printed: messages that only inform (such as
// the import's "图片导入完成！") are left out.
void setQuietMessages(bool quiet);

// A message of the engine as the tool prints it: "pelorin-gif-cli CMD: PATH: "
// before the engine's text, and any temporary file of the image library
// ("/tmp/magick-XXXX") in it replaced by PATH.
std::string messageLine(const std::string& text);

// Prints messages and notices to standard error (clearing the progress
// line first); ending the program removes the run's files first.
class CliServices : public Services {
public:
  int showMessage(const MessageRequest& request) override;
  void appendNotice(const std::string& text) override;
  void setStatusPart(int part, const std::string& text) override;
  [[noreturn]] void endProgram(int exitCode) override;
};
