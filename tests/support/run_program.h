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
  std::vector<std::string> environment;  // more NAME=VALUE for the child
  // Run as the unprivileged user UnprivilegedUserId when the test runs as
  // root (root may write where permission bits forbid it).
  bool unprivileged = false;
};

inline constexpr unsigned UnprivilegedUserId = 65534;
// The status of a run that could not switch to the unprivileged user.
inline constexpr int CannotDropPrivilegesStatus = 97;

// argv[0] is looked up on PATH when it has no '/'.
ProgramRun runProgram(const std::vector<std::string>& argv, const ProgramPlace& place);

// A folder in /tmp that the unprivileged user owns when the
// test runs as root (and this user's own otherwise), holding a copy of
// `program` that user can run wherever the build lies. Removed with
// everything in it at destruction.
class UnprivilegedFolder {
public:
  explicit UnprivilegedFolder(const std::string& program);
  ~UnprivilegedFolder();
  UnprivilegedFolder(const UnprivilegedFolder&) = delete;
  UnprivilegedFolder& operator=(const UnprivilegedFolder&) = delete;
  const std::string& path() const { return path_; }
  const std::string& program() const { return program_; }
  // Makes a folder inside that the run's user owns.
  std::string makeFolder(const std::string& name, unsigned mode = 0755) const;
  // Hands a file or folder made by the test to the run's user.
  void giveToRunUser(const std::string& path) const;

private:
  std::string path_;
  std::string program_;
};
