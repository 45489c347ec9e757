// Sub-commands of pelorin-gif-cli. Each one lives in its own file and
// registers itself with a static CliCommandRegistration.
#pragma once

#include <string>
#include <vector>

struct CliCommand {
  const char* name;
  // One line for the tool's usage; null for an internal command that is
  // not listed.
  const char* summary;
  std::string (*usage)();  // the command's own usage, for COMMAND --help
  int (*run)(const std::vector<std::string>& args);  // args after the name
};

struct CliCommandRegistration {
  explicit CliCommandRegistration(const CliCommand& command);
};

// Every command, in the order the usage lists them.
std::vector<CliCommand> cliCommands();
