/*
 * Passes messages, notices, status texts and the program's end to the installed Services object,
 * at first the console one. The free showMessage() looks first for a list held by its own thread
 * and, if there is one, queues the request there instead.
 */
#include "common/services.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
ConsoleServices consoleServices;
// Not owned: an installed object must outlive its use.
std::atomic<Services*> current{&consoleServices};
// Per thread, so a worker holding its messages does not silence boxes of other threads.
thread_local std::vector<MessageRequest>* heldMessages = nullptr;

int firstButton(MessageButtons buttons) {
  return buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoCancel ? ResultYes
                                                                                      : ResultOk;
}
}  // namespace

// Remembers the outer list so that scopes can nest; they must end in reverse order, on the thread
// that began them.
HeldMessages::HeldMessages(std::vector<MessageRequest>& held) : previous_(heldMessages) {
  heldMessages = &held;
}

HeldMessages::~HeldMessages() { heldMessages = previous_; }

void showHeldMessages(const std::vector<MessageRequest>& held) {
  // Goes to the service directly, past any held list. The answer is dropped, as the asker already
  // got firstButton().
  for (const MessageRequest& request : held) services().showMessage(request);
}

int ConsoleServices::showMessage(const MessageRequest& request) {
  std::fprintf(stderr, "%s: %s\n", request.title.c_str(), request.text.c_str());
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

void ConsoleServices::appendNotice(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
}

void ConsoleServices::setStatusPart(int, const std::string&) {}

void ConsoleServices::endProgram(int exitCode) {
  std::fflush(nullptr);
  std::exit(exitCode);
}

void setServices(Services* services) {
  // Null brings the console services back, so services() always has an object to return.
  current.store(services ? services : &consoleServices);
}

Services& services() { return *current.load(); }

int showMessage(const std::string& text, const std::string& title, MessageIcon icon,
                MessageButtons buttons) {
  MessageRequest request;
  request.text = text;
  request.title = title;
  request.icon = icon;
  request.buttons = buttons;
  if (heldMessages) {
    heldMessages->push_back(request);
    return firstButton(buttons);
  }
  return services().showMessage(request);
}

void appendNotice(const std::string& text) { services().appendNotice(text); }

void setStatusPart(int part, const std::string& text) { services().setStatusPart(part, text); }

void endProgram(int exitCode) {
  services().endProgram(exitCode);
  std::abort();  // an implementation that returns is a fault
}
