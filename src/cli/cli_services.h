// The services through which the engine reaches the user of pelorin-gif-cli:
// messages and notices on standard error, naming the command and the user's
// file, clear of the progress line.
#pragma once

#include <string>

#include "common/services.h"

// What the messages are about: the command, and the user's file while one
// is being read ("" for none).
void setMessageCommand(const std::string& command);
void setMessageSubject(const std::string& path);
// The run's output file: a message that names it is about the output (a full
// disk), not about the image that was being read, and takes no subject.
void setMessageOutput(const std::string& path);

// With --quiet only errors are printed: messages that only inform (such as
// the import's "图片导入完成！") are left out.
void setQuietMessages(bool quiet);

// A message of the engine as the tool prints it: "pelorin-gif-cli CMD: PATH: "
// before the engine's text, and any temporary file of the image library
// ("/tmp/magick-XXXX") in it replaced by PATH.
std::string messageLine(const std::string& text);

// Prints messages and notices to standard error (clearing the progress
// line first); ending the program removes the run's files first.
class CliServices : public Services {
public:
  int showMessage(const MessageRequest& request) override;
  void appendNotice(const std::string& text) override;
  void setStatusPart(int part, const std::string& text) override;
  [[noreturn]] void endProgram(int exitCode) override;
};
