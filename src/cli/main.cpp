// pelorin-gif-cli: the engine without windows.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "app/language.h"
#include "cli/cli_run.h"
#include "cli/cli_services.h"
#include "cli/command.h"
#include "common/services.h"
#include "common/text.h"
#include "common/translation.h"
#include "net/vendor.h"
#include "platform/folders.h"

namespace {
// N_ only marks the text for translation. tx looks it up at each use, because this constant is set
// before main has chosen a language.
const char* const UnknownCommand = N_("unknown command \"%s\"");

// The list is a local static, so it is built on the first call. Registration objects in other
// source files can therefore add to it before main, in whatever order the files are initialised.
std::vector<CliCommand>& registry() {
  static std::vector<CliCommand> commands;
  return commands;
}

// The main commands first, then the ones about the program itself.
int listOrder(const CliCommand& command) {
  // The rank is the position in this table: "mp4" gets 3, and a name not listed gets 7, which puts
  // it after all the listed ones.
  static const char* const order[] = {"gif", "webp", "apng", "mp4", "import", "settings", "check-update"};
  for (size_t i = 0; i < std::size(order); ++i)
    if (std::strcmp(order[i], command.name) == 0) return static_cast<int>(i);
  return static_cast<int>(std::size(order));
}

void printUsage(FILE* out) {
  std::fputs(tx("usage: pelorin-gif-cli COMMAND [options] [arguments]\n"
                "\n"
                "Makes animated GIFs, WebPs, APNGs and MP4 videos from images, and imports frames\n"
                "from videos and GIFs, with the engine of PelorinGIF.\n"
                "\n"
                "commands:\n"),
             out);
  // A command with a null summary is left out of the list, yet findCommand still finds it and it
  // can be run.
  for (const CliCommand& command : cliCommands())
    if (command.summary) std::fprintf(out, "  %-14s %s\n", command.name, tx(command.summary));
  std::fputs(tx("\n"
                "  pelorin-gif-cli COMMAND --help   the options of one command\n"
                "  pelorin-gif-cli --version        the version\n"
                "\n"
                "Progress goes to standard error. Exit status: 0 done, 1 failed,\n"
                "2 bad command line, 130/143/129 stopped by Ctrl+C, a termination signal or\n"
                "a closed terminal.\n"),
             out);
}

// Searches registry() itself and not the copy from cliCommands(), so the pointer outlives the
// call. A later registration could move the vector's elements and leave the pointer dangling.
const CliCommand* findCommand(const std::string& name) {
  for (const CliCommand& command : registry())
    if (name == command.name) return &command;
  return nullptr;
}

bool isHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// "COMMAND --help" anywhere before a "--".
bool asksForHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    // After "--" the arguments are file names, so an image called "--help" stays an image.
    if (arg == "--") return false;
    if (isHelp(arg)) return true;
  }
  return false;
}

int printCommandUsage(const CliCommand& command) {
  std::fputs(command.usage().c_str(), stdout);
  return 0;
}
}  // namespace

CliCommandRegistration::CliCommandRegistration(const CliCommand& command) {
  registry().push_back(command);
}

std::vector<CliCommand> cliCommands() {
  std::vector<CliCommand> commands = registry();
  // The stable sort keeps commands of equal rank, the unlisted ones, in the order they were
  // registered.
  std::stable_sort(commands.begin(), commands.end(), [](const CliCommand& a, const CliCommand& b) {
    return listOrder(a) < listOrder(b);
  });
  return commands;
}

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  // Must precede the first tx call below, or usage and error texts would be looked up before the
  // language is set.
  startInChosenLanguage(executableFolder());
  static CliServices cliServices;
  setServices(&cliServices);
  // A fatal error ends the process without returning from main or calling
  // exit: the run's work folder goes first.
  std::set_terminate([] {
    removeRunWorkFolder();
    // A terminate handler must not return, so it ends in abort.
    std::abort();
  });
  const std::string first = argc >= 2 ? argv[1] : "";
  // The min keeps the range valid when there is no command: with argc 1 both ends are argv + 1 and
  // args is empty.
  std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
  // Without a command, as with --help: the usage (scripts/run.sh shows it so).
  if (first.empty() || isHelp(first) || (first == "help" && args.empty())) {
    printUsage(stdout);
    return 0;
  }
  if (first == "--version" || first == "-V") {
    std::printf("pelorin-gif-cli %s\n", programVersionText().c_str());
    return 0;
  }
  // "help" without a name was answered above, so args has a front element here.
  if (first == "help") {
    if (const CliCommand* command = findCommand(args.front())) return printCommandUsage(*command);
    std::fprintf(stderr, "pelorin-gif-cli: %s\n",
                 format(tx(UnknownCommand), args.front().c_str()).c_str());
    return ExitUsage;
  }
  const CliCommand* command = findCommand(first);
  if (!command) {
    std::fprintf(stderr, "pelorin-gif-cli: %s\n\n",
                 format(tx(UnknownCommand), first.c_str()).c_str());
    printUsage(stderr);
    return ExitUsage;
  }
  // Help is answered before signals are set up and stale runs removed, so asking for it leaves the
  // work folders alone.
  if (asksForHelp(args)) return printCommandUsage(*command);
  stopOnSignals();
  removeStaleRuns();
  return command->run(args);
}
