#include "cli/cli_run.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>

#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/run_folder.h"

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
  // A closed terminal: the same clean stop as a termination request.
  sigaction(SIGHUP, &action, nullptr);
  stopRegistryWaitsOn(&stopFlag);
}

void alsoStopOnSignals(StopFlag* flag) { alsoStopped.store(flag); }

int stopSignal() { return receivedSignal; }

int exitStatusFor(int status) { return receivedSignal ? 128 + receivedSignal : status; }

const std::string& runWorkFolder() {
  std::lock_guard<std::mutex> lock(folderMutex);
  if (workFolderTried) return workFolder;
  workFolderTried = true;
  // Mode 0700, ours alone, and held by its lock while the run lives.
  workFolder = claimRunFolder(temporaryFolder(), CliRunPrefix);
  if (workFolder.empty()) return workFolder;
  // The image library's temporary copies of what it reads land in here too,
  // so that removing the folder leaves none behind; so do the notes of the
  // partial outputs, which a later start removes should this run be killed.
  ::setenv("MAGICK_TEMPORARY_PATH", workFolder.c_str(), 1);
  notePartialOutputsIn(workFolder);
  std::atexit(removeRunWorkFolder);
  return workFolder;
}

void removeRunWorkFolder() {
  std::lock_guard<std::mutex> lock(folderMutex);
  if (workFolder.empty()) return;
  releaseRunFolder(workFolder);
  workFolder.clear();
}

void removeStaleRuns() { removeStaleTemporaryRuns(temporaryFolder()); }

