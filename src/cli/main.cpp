// pelorin-gif-cli: the engine without windows.
#include <clocale>
#include <cstdio>
#include <cstring>

#include "cli/command.h"
#include "common/services.h"

namespace {
std::vector<CliCommand>& registry() {
  static std::vector<CliCommand> commands;
  return commands;
}

void printUsage(FILE* out) {
  std::fprintf(out, "usage: pelorin-gif-cli COMMAND [options]\n\ncommands:\n");
  for (const CliCommand& command : cliCommands()) std::fprintf(out, "%s\n", command.usage);
}
}  // namespace

CliCommandRegistration::CliCommandRegistration(const CliCommand& command) {
  registry().push_back(command);
}

const std::vector<CliCommand>& cliCommands() { return registry(); }

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    printUsage(stdout);
    return 0;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const CliCommand& command : cliCommands())
    if (std::strcmp(command.name, argv[1]) == 0) return command.run(args);
  std::fprintf(stderr, "pelorin-gif-cli: unknown command \"%s\"\n\n", argv[1]);
  printUsage(stderr);
  return 2;
}
