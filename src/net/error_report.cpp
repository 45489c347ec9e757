/*
 * Builds a failure's report address and sends it, either on the calling thread or through a queue
 * served by one detached thread. reportError starts that thread with the first report it queues
 * and adds addresses under the queue's lock; the thread then takes them in order for the rest of
 * the process.
 */
#include "net/error_report.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "common/text.h"
#include "net/http_client.h"
#include "net/vendor.h"
#include "platform/system_info.h"

namespace {
// More pending reports than this are dropped: a failure repeated for every
// frame must not pile up threads or memory.
constexpr size_t MaxPendingReports = 32;

struct ReportQueue {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<std::string> urls;
  // Guarded by lock like urls. It is never cleared, because serveReports does not return.
  bool workerRunning = false;
};

// Never destroyed: the worker may still be sending at exit.
ReportQueue& queue() {
  static ReportQueue* q = new ReportQueue;
  return *q;
}

void sendReport(const std::string& url) {
  // Asks for a keep-alive socket, so successive reports can share a connection; a failed try is
  // repeated once on a fresh one.
  HttpResult result = httpRequest(url, nullptr, nullptr, 1, 0);
  freeHttpResult(result);
}

void serveReports() {
  ReportQueue& q = queue();
  for (;;) {
    std::string url;
    {
      // The inner block frees the lock before sending, so reportError never waits for a transfer.
      std::unique_lock lock(q.lock);
      q.ready.wait(lock, [&] { return !q.urls.empty(); });
      url = std::move(q.urls.front());
      q.urls.pop_front();
    }
    sendReport(url);
  }
}

std::string encoded(const std::string& text) {
  // Text that cannot be encoded leaves its field empty; the report still goes out.
  return urlEncode(text.data(), text.size()).value_or("");
}
}  // namespace

std::string errorReportUrl(const std::string& label, const std::string& failureText) {
  if (vendorUrl().empty()) return {};
  unsigned major = 0, minor = 0, build = 0;
  getWindowsVersion(major, minor, build);
  // Texts are UTF-8 inside the program already: they go out form-encoded.
  return vendorAddress(format("%s?major=%u&minor=%u&build=%u&cpu=%s&label=%s&text=%s&v=%s",
                              vendor_paths::ErrorReport, major, minor, build,
                              encoded(processorDescription()).c_str(), encoded(label).c_str(),
                              encoded(failureText).c_str(), programVersionText().c_str()));
}

void reportErrorNow(const std::string& label, const std::string& failureText) {
  std::string url = errorReportUrl(label, failureText);
  if (!url.empty()) sendReport(url);
}

void reportError(const std::string& label, const std::string& failureText) {
  std::string url = errorReportUrl(label, failureText);
  if (url.empty()) return;
  ReportQueue& q = queue();
  std::lock_guard lock(q.lock);
  // The newest report is dropped. One being sent has already left the queue and does not count.
  if (q.urls.size() >= MaxPendingReports) return;
  if (!q.workerRunning) {
    try {
      // The flag is set only after the thread has started, so after a failed start the next report
      // tries again. The new thread blocks on the lock until this address is queued.
      std::thread(serveReports).detach();
      q.workerRunning = true;
    } catch (const std::exception&) {
      return;
    }
  }
  q.urls.push_back(std::move(url));
  q.ready.notify_one();
}
