#include "cli/cli_run.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "cli/cli_progress.h"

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

std::mutex subjectMutex;
std::string messageCommand;
std::string messageSubject;

// The characters of a file name the image library makes ("magick-3f2K...").
bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

// Where the path that holds text[slash] begins: after a blank or a quote.
size_t pathStart(const std::string& text, size_t slash) {
  size_t start = slash;
  while (start > 0) {
    const char c = text[start - 1];
    if (c == ' ' || c == '\'' || c == '"' || c == '`' || c == '\n' || c == '\r' || c == '(' ||
        c == '[' || c == '\t')
      break;
    --start;
  }
  return start;
}

void printLine(const std::string& line) {
  if (CliProgress* progress = activeProgress()) progress->clearLine();
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// The status-bar progress of the engine's preparation steps ("创建过渡动画:
// 3 / 10 ……") without its bar of ellipses.
std::string withoutEllipsisBar(std::string text) {
  static const std::string ellipsis = "…";
  while (text.size() >= ellipsis.size() &&
         text.compare(text.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0)
    text.resize(text.size() - ellipsis.size());
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}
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

void setMessageCommand(const std::string& command) {
  std::lock_guard<std::mutex> lock(subjectMutex);
  messageCommand = command;
}

void setMessageSubject(const std::string& path) {
  std::lock_guard<std::mutex> lock(subjectMutex);
  messageSubject = path;
}

std::string hideLibraryTemporaryNames(const std::string& text, const std::string& path) {
  static const std::string marker = "/magick-";
  std::string result;
  size_t done = 0;
  for (size_t found = text.find(marker); found != std::string::npos;
       found = text.find(marker, found + 1)) {
    if (found < done) continue;
    const size_t start = pathStart(text, found);
    size_t end = found + marker.size();
    while (end < text.size() && isNameCharacter(text[end])) ++end;
    result.append(text, done, start - done);
    result += path.empty() ? "(a temporary copy)" : path;
    done = end;
  }
  result.append(text, done, std::string::npos);
  return result;
}

std::string messageLine(const std::string& text) {
  std::lock_guard<std::mutex> lock(subjectMutex);
  std::string line = "pelorin-gif-cli";
  if (!messageCommand.empty()) line += " " + messageCommand;
  line += ": ";
  if (!messageSubject.empty()) line += messageSubject + ": ";
  return line + hideLibraryTemporaryNames(text, messageSubject);
}

int CliServices::showMessage(const MessageRequest& request) {
  printLine(messageLine(request.title + ": " + request.text));
  switch (request.buttons) {
    case MessageButtons::Ok:
    case MessageButtons::OkCancel:
      return ResultOk;
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel:
      return ResultYes;
  }
  return ResultOk;
}

void CliServices::appendNotice(const std::string& text) { printLine(messageLine(text)); }

void CliServices::setStatusPart(int part, const std::string& text) {
  CliProgress* progress = activeProgress();
  if (part != 1 || !progress) return;
  const std::string stage = withoutEllipsisBar(text);
  int done = 0, total = 0;
  if (progressCount(stage, done, total)) progress->showStage(stage, done, total);
}

void CliServices::endProgram(int exitCode) {
  if (CliProgress* progress = activeProgress()) progress->finish();
  removeRunWorkFolder();
  std::fflush(nullptr);
  std::exit(exitCode);
}
