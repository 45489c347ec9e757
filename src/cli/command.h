// Sub-commands of pelorin-gif-cli. Each one lives in its own file and
// registers itself with a static CliCommandRegistration.
#pragma once

#include <string>
#include <vector>

struct CliCommand {
  const char* name;
  const char* usage;  // one or more lines, shown by the usage text
  int (*run)(const std::vector<std::string>& args);  // args after the name
};

struct CliCommandRegistration {
  explicit CliCommandRegistration(const CliCommand& command);
};

const std::vector<CliCommand>& cliCommands();
