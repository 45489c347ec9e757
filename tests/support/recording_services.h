// A message service for tests: records what the engine shows and answers
// message boxes with a chosen button. Installs itself for its lifetime.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "common/services.h"

class RecordingServices : public Services {
public:
  RecordingServices();
  ~RecordingServices() override;

  int showMessage(const MessageRequest& request) override;
  void appendNotice(const std::string& text) override;
  void setStatusPart(int part, const std::string& text) override;
  [[noreturn]] void endProgram(int exitCode) override;

  std::vector<MessageRequest> messages() const;
  std::vector<std::string> notices() const;
  std::vector<std::pair<int, std::string>> statusParts() const;
  // The texts of all messages shown so far, in order.
  std::vector<std::string> messageTexts() const;

  int answer = ResultOk;  // returned by every message box

private:
  mutable std::mutex mutex_;
  std::vector<MessageRequest> messages_;
  std::vector<std::string> notices_;
  std::vector<std::pair<int, std::string>> status_;
};
