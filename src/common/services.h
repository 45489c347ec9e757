// The engine reaches the user only through these process-wide services.
// Whoever runs the engine (the GUI, the command-line tool, a test) installs
// its own implementation once with setServices().
#pragma once

#include <string>
#include <vector>
#include "common/translation.h"

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };

// Button identifiers as the message boxes report them.
enum MessageResult : int {
  ResultOk = 1,
  ResultCancel = 2,
  ResultYes = 6,
  ResultNo = 7,
};

struct MessageRequest {
  std::string text;
  std::string title;
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
  std::vector<std::string> buttonLabels;  // optional relabelling, in button order
};

class Services {
public:
  virtual ~Services() = default;
  // Shows a message box and returns the button chosen.
  virtual int showMessage(const MessageRequest& request) = 0;
  // Appends a line to the info window.
  virtual void appendNotice(const std::string& text) = 0;
  // Sets the text of one part of the main window's status bar.
  virtual void setStatusPart(int part, const std::string& text) = 0;
  // Ends the program with an exit code. Never returns.
  [[noreturn]] virtual void endProgram(int exitCode) = 0;
};

// Prints messages and notices to standard error; used until someone installs
// their own services.
class ConsoleServices : public Services {
public:
  int showMessage(const MessageRequest& request) override;
  void appendNotice(const std::string& text) override;
  void setStatusPart(int part, const std::string& text) override;
  [[noreturn]] void endProgram(int exitCode) override;
};

void setServices(Services* services);
Services& services();

// Shorthands for the common cases.
int showMessage(const std::string& text, const std::string& title, MessageIcon icon,
                MessageButtons buttons = MessageButtons::Ok);
void appendNotice(const std::string& text);
void setStatusPart(int part, const std::string& text);
[[noreturn]] void endProgram(int exitCode);

// While one of these lives, the message boxes its thread would show are held
// in `held` instead (each answered as its first button would be), so that work
// done ahead on a worker thread can show its messages later, in order, or
// never when the work is thrown away.
class HeldMessages {
public:
  explicit HeldMessages(std::vector<MessageRequest>& held);
  ~HeldMessages();
  HeldMessages(const HeldMessages&) = delete;
  HeldMessages& operator=(const HeldMessages&) = delete;

private:
  std::vector<MessageRequest>* previous_;
};

// Shows held messages, in the order they were held.
void showHeldMessages(const std::vector<MessageRequest>& held);

// The shared titles of message boxes.
namespace titles {
inline const char* const Notice = N_("提示");
inline const char* const Error = N_("错误");
inline const char* const Done = N_("完成");
inline const char* const Confirm = N_("确认");
inline const char* const Attention = N_("注意");
}  // namespace titles
