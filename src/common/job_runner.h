// How a command hands a long job to whoever shows its progress: the GUI's
// progress window runs it on a worker thread, a test may run it at once.
#pragma once

#include <functional>

#include "common/progress.h"

// The job's body; runs on the worker thread, honours `stop` at its checks
// and ends with sink.complete().
using JobBody = std::function<JobOutcome(ProgressSink& sink, StopFlag& stop)>;
// Runs a job of `total` frames with `stop` as its stop request; returns the
// outcome once the job has ended.
using JobRunner = std::function<JobOutcome(int total, StopFlag& stop, const JobBody& job)>;
