// How many threads a job may use for work that splits into independent frames.
#pragma once

// The machine's hardware threads (fewer when the process may run on fewer),
// capped by PELORIN_GIF_THREADS when it holds a positive number; at least 1.
int workerThreadCount();

// The same rule for a given machine and cap text (null or "" when unset).
int workerThreadCount(unsigned hardwareThreads, const char* cap);
