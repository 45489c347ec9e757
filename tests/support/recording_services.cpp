/*
 * Stands in for the program's message services: the constructor registers the object, the engine's
 * calls are appended to lists, and the destructor unregisters it. One mutex guards those lists,
 * and the getters return copies, so a test can look through them while other threads still report.
 */
#include "support/recording_services.h"

#include <cstdio>
#include <cstdlib>

RecordingServices::RecordingServices() { setServices(this); }

RecordingServices::~RecordingServices() { setServices(nullptr); }

int RecordingServices::showMessage(const MessageRequest& request) {
  std::lock_guard lock(mutex_);
  messages_.push_back(request);
  return answer;
}

void RecordingServices::appendNotice(const std::string& text) {
  std::lock_guard lock(mutex_);
  notices_.push_back(text);
}

void RecordingServices::setStatusPart(int part, const std::string& text) {
  std::lock_guard lock(mutex_);
  status_.emplace_back(part, text);
}

void RecordingServices::endProgram(int exitCode) {
  // Fatal paths are checked with death tests; print what was shown last so
  // that the death test can match it on standard error.
  {
    // The inner block releases the lock before the flush and exit.
    std::lock_guard lock(mutex_);
    if (!messages_.empty()) std::fprintf(stderr, "%s\n", messages_.back().text.c_str());
  }
  // _Exit doesn't flush stdio buffers, so buffered output would be lost without this.
  std::fflush(nullptr);
  // Keeps the low eight bits: 256 becomes 0 and -1 becomes 255.
  std::_Exit(exitCode & 0xFF);
}

std::vector<MessageRequest> RecordingServices::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<std::string> RecordingServices::notices() const {
  std::lock_guard lock(mutex_);
  return notices_;
}

std::vector<std::pair<int, std::string>> RecordingServices::statusParts() const {
  std::lock_guard lock(mutex_);
  return status_;
}

std::vector<std::string> RecordingServices::messageTexts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> texts;
  for (const auto& m : messages_) texts.push_back(m.text);
  return texts;
}
