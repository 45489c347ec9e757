// How a finished file reaches its target: written beside it under a fresh
// temporary name and renamed over it only when complete, so a failed or
// stopped run leaves what was there as it was. The same target rules hold
// for every file the program exports.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>

// The file a path names, ready to be replaced.
struct OutputTarget {
  std::string path;  // the target, or the file its symbolic link points to
  bool exists = false;
  uid_t owner = 0;  // of the existing file
  gid_t group = 0;
  mode_t mode = 0;  // permission bits of the existing file, or of a new one
};

// Follows symbolic links to the file that is to be replaced (in its own
// folder). Refuses, with the reason in `error` ("PATH: ..."), a target that
// exists and is not a regular file (a device, FIFO, socket or folder), an
// existing file the user may not write, and a link chain that does not end.
bool resolveOutputTarget(const std::string& path, OutputTarget& target, std::string& error);

// Told when a partial output is made (`made`) and when it ends, renamed over
// its target or removed (not `made`), so that one a killed run left behind
// can be found by a later start. Called on the thread that makes the output.
using PartialOutputWatcher = void (*)(const std::string& path, bool made);
void watchPartialOutputs(PartialOutputWatcher watcher);

// A fresh file beside the target. Removed at destruction unless committed.
class TemporaryOutput {
public:
  TemporaryOutput() = default;
  ~TemporaryOutput();
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  // Creates ".pelorin-XXXXXX<suffix>" in the target's folder with the
  // existing file's owner, group and permission bits where the process may
  // set them (a new file gets the umask's bits). False with "PATH: reason".
  bool create(const OutputTarget& target, const std::string& suffix, std::string& error);
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Closes the descriptor (the file stays) for writers that open by name.
  bool closeFd(std::string& error);
  // Flushes the file to disk and renames it over the target.
  bool commit(std::string& error);

private:
  OutputTarget target_;
  std::string path_;
  int fd_ = -1;
  bool committed_ = false;
};

// A stream over `fd` (which stays open) that keeps the system's reason for
// its first failed write in `firstError`, for a library that writes through
// a stream and says only "unable to write". Null when it cannot be made.
std::FILE* openRecordingStream(int fd, int& firstError);

// "PATH: the system's reason for errno".
std::string systemErrorText(const std::string& path);
