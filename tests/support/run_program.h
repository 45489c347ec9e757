// Runs a program as a person would from a terminal (no shell), for tests of
// the command-line tool: exact arguments, the settings store in a folder of
// the test's own, and what it printed.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
  int status = -1;     // exit status, or 128 + the signal that ended it
  std::string output;  // standard output
  std::string errors;  // standard error
};

struct ProgramPlace {
  std::string captureFolder;  // where the printed texts are collected
  std::string configFolder;   // PELORIN_GIF_CONFIG_DIR of the child; "" keeps the test's
  std::string workingFolder;  // "" keeps the test's
};

// argv[0] is looked up on PATH when it has no '/'.
ProgramRun runProgram(const std::vector<std::string>& argv, const ProgramPlace& place);
