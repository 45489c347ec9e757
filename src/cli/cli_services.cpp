/*
 * Turns the engine's messages and notices into lines on standard error, and its status text into
 * the text of the progress display. The setters keep the command, the output path and the file
 * being read as shared state; messageLine() builds the prefix from them, and printLine() hands the
 * finished line to the active progress when there is one. Questions get a fixed answer, since
 * nobody is asked.
 */
#include "cli/cli_services.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "cli/cli_progress.h"
#include "cli/cli_run.h"
#include "common/translation.h"
#include "image/magick_temporary_names.h"

namespace {
std::atomic<bool> quietMessages{false};

// Guards the three strings below. It is not recursive, so nothing called while it is held may call
// a setter or messageLine().
std::mutex subjectMutex;
std::string messageCommand;
std::string messageSubject;
std::string messageOutput;

void printLine(const std::string& line) {
  if (CliProgress* progress = activeProgress()) return progress->printMessage(line);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// The status-bar progress of the engine's preparation steps ("创建过渡动画:
// 3 / 10 ……") without its bar of ellipses.
std::string withoutEllipsisBar(std::string text) {
  // The ellipsis takes several bytes, so whole sequences are compared and cut; "3 / 10 ……" ends as
  // "3 / 10".
  static const std::string ellipsis = "…";
  while (text.size() >= ellipsis.size() &&
         text.compare(text.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0)
    text.resize(text.size() - ellipsis.size());
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}
}  // namespace

void setMessageCommand(const std::string& command) {
  std::lock_guard<std::mutex> lock(subjectMutex);
  messageCommand = command;
}

void setMessageOutput(const std::string& path) {
  std::lock_guard<std::mutex> lock(subjectMutex);
  messageOutput = path;
}

void setMessageSubject(const std::string& path) {
  std::lock_guard<std::mutex> lock(subjectMutex);
  messageSubject = path;
}

std::string messageLine(const std::string& text) {
  std::lock_guard<std::mutex> lock(subjectMutex);
  std::string line = "pelorin-gif-cli";
  if (!messageCommand.empty()) line += " " + messageCommand;
  line += ": ";
  // An empty output path would be found in any text, hence the test for empty first.
  const bool aboutOutput = !messageOutput.empty() && text.find(messageOutput) != std::string::npos;
  if (!messageSubject.empty() && !aboutOutput) line += messageSubject + ": ";
  return line + hideLibraryTemporaryNames(text, messageSubject);
}

void setQuietMessages(bool quiet) { quietMessages.store(quiet); }

int CliServices::showMessage(const MessageRequest& request) {
  // A text that starts with its own title ("错误：...") is not titled twice.
  const bool titled = request.text.rfind(request.title + tx("："), 0) == 0 ||
                      request.text.rfind(request.title + ":", 0) == 0;
  // Warnings and errors are printed even when quiet is set.
  if (!quietMessages.load() || request.icon != MessageIcon::Information)
    printLine(messageLine(titled ? request.text : request.title + ": " + request.text));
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
  progress->setText(withoutEllipsisBar(text));
}

void CliServices::endProgram(int exitCode) {
  // std::exit() does not unwind the stack, so the progress line and the work folder are dealt with
  // by hand first.
  if (CliProgress* progress = activeProgress()) progress->finish();
  removeRunWorkFolder();
  std::fflush(nullptr);
  std::exit(exitCode);
}
