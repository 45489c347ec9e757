// The window program's command line: files to open, --help, --version.
#pragma once

#include <string>
#include <vector>

struct WindowCommandLine {
  enum class Action { Run, Help, Version, Refuse };
  Action action = Action::Run;
  std::vector<std::string> files;  // absolute paths, in the order given
  std::string error;               // Refuse: what was wrong
};

// `args` without the program name; relative files are taken from
// `currentFolder`. "--" ends the options.
WindowCommandLine parseWindowCommandLine(const std::vector<std::string>& args,
                                         const std::string& currentFolder);

std::string windowProgramHelp();
std::string windowProgramVersion();
