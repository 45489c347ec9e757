// Silent reports of failures the user cannot fix, sent to the vendor's
// server with one GET: where it happened, what failed, the system version,
// the processor and the program version.
#pragma once

#include <string>

// The report address for `label` and `failureText` (a UTF-8 text); empty
// when there is no vendor server.
std::string errorReportUrl(const std::string& label, const std::string& failureText);

// Queues the report for a background thread and returns at once, so that no
// caller (the user-interface thread included) waits for the network. A
// report that cannot be queued or sent is dropped silently.
void reportError(const std::string& label, const std::string& failureText);

// Sends the report on the calling thread and returns when the exchange ends
// (the crash reporter process uses this).
void reportErrorNow(const std::string& label, const std::string& failureText);
