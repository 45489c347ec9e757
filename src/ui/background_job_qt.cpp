/*
 * Runs work on a thread of its own while a local event loop keeps the window responsive, and
 * returns only once the work has ended.
 */
#include "ui/background_job_qt.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <atomic>
#include <system_error>
#include <thread>

#include "common/services.h"
#include "common/thread_start.h"
#include "ui/main_window.h"

void runWindowJob(MainWindow& window, const std::function<void()>& work) {
  window.setJobRunning(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::thread worker;
  try {
    worker = std::thread([&] {
      work();
      done = true;
      QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    QApplication::restoreOverrideCursor();
    threadStartFailed();
  }
  // If the work ends after this check, its queued quit waits for the loop and still stops it.
  if (!done) loop.exec();
  worker.join();
  QApplication::restoreOverrideCursor();
  window.setJobRunning(false);
}
