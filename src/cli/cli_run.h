// What one run of pelorin-gif-cli shares across its commands: the stop that
// Ctrl+C or a termination request asks for, and the run's private work
// folder that every way out removes.
#pragma once

#include <string>

#include "common/progress.h"

inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;

// The stop flag of the run's job.
StopFlag& runStopFlag();
// From now on SIGINT, SIGTERM and SIGHUP set the run's stop flag: the job
// stops at its next check, cleans up, and the tool exits with 128 + the
// signal. A wait for the settings store's lock ends too.
void stopOnSignals();
// A job with a stop flag of its own (the video import) is stopped by the
// signals too; null to forget it.
void alsoStopOnSignals(StopFlag* flag);
// The signal that asked the run to stop, 0 when none did.
int stopSignal();
// `status`, or 128 + the signal when one stopped the run (129, 130, 143).
int exitStatusFor(int status);

// The run's private folder in the temporary folder (mode 0700), made on
// first use; the image library's own temporary copies go there too. It and
// everything in it are removed on every exit path. "" when it cannot be made.
const std::string& runWorkFolder();
// Removes the work folder now (idempotent).
void removeRunWorkFolder();
// Removes what runs of the tool or the window program that are gone left in
// the temporary folder (their folders and partial outputs), nothing else.
void removeStaleRuns();

