// Shared by the network tests: a browser stand-in that writes each address
// it is given to a file, and a bounded wait for something a background
// thread or another process does.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/temp_environment.h"

// A script that appends its one argument to `<folder>/opened.txt`.
inline std::string writeBrowserStandIn(const TempFolder& folder) {
  std::string script = folder / "browser.sh";
  writeText(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (folder / "opened.txt") + "'\n");
  ::chmod(script.c_str(), 0755);
  return script;
}

// Polls until `done` holds or 20 seconds pass; returns the last answer.
inline bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

extern char** environ;

// Waits for a child, but never for ever: one that is still running after
// two minutes (far beyond every time-out it has) is killed, so a broken
// build fails the test instead of hanging it.
inline void waitBounded(pid_t pid, int& status) {
  for (int i = 0; i < 12000; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

struct ProgramRun {
  int exitCode = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs a program with the current environment and collects what it prints.
inline ProgramRun runProgram(const std::vector<std::string>& args, const TempFolder& folder) {
  std::string out = folder / "stdout.txt";
  std::string err = folder / "stderr.txt";
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  ProgramRun run;
  int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return run;
  int status = 0;
  waitBounded(pid, status);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = readText(out);
  run.errors = readText(err);
  return run;
}
