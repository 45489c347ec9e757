#include "cli/cli_run.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>


namespace {
StopFlag stopFlag{0};
volatile std::sig_atomic_t receivedSignal = 0;

std::atomic<StopFlag*> alsoStopped{nullptr};

void requestStop(int signal) {
  if (receivedSignal == 0) receivedSignal = signal;
  stopFlag.store(1);
  if (StopFlag* other = alsoStopped.load()) other->store(1);
}

std::mutex folderMutex;
std::string workFolder;
bool workFolderTried = false;
}  // namespace

StopFlag& runStopFlag() { return stopFlag; }

void stopOnSignals() {
  static_assert(StopFlag::is_always_lock_free, "the stop flag is set from a signal handler");
  struct sigaction action = {};
  action.sa_handler = requestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void alsoStopOnSignals(StopFlag* flag) { alsoStopped.store(flag); }

int stopSignal() { return receivedSignal; }

int exitStatusFor(int status) { return receivedSignal ? 128 + receivedSignal : status; }

const std::string& runWorkFolder() {
  std::lock_guard<std::mutex> lock(folderMutex);
  if (workFolderTried) return workFolder;
  workFolderTried = true;
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/pelorin-gif-cli-XXXXXX";
  // mkdtemp makes the folder with mode 0700, ours alone.
  if (!::mkdtemp(pattern.data())) return workFolder;
  workFolder = pattern;
  // The image library's temporary copies of what it reads land in here too,
  // so that removing the folder leaves none behind.
  ::setenv("MAGICK_TEMPORARY_PATH", workFolder.c_str(), 1);
  std::atexit(removeRunWorkFolder);
  return workFolder;
}

void removeRunWorkFolder() {
  std::lock_guard<std::mutex> lock(folderMutex);
  if (workFolder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(workFolder, ignored);
  workFolder.clear();
}

