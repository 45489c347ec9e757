/*
 * Runs a program in a forked child with its output sent to two files, waits for it, and returns
 * the status and both texts. UnprivilegedFolder prepares a place that the child can use after
 * runProgram has switched it from root to the unprivileged user; both rely on the same user id.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <iterator>

namespace {
std::string takeText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Removed after reading, so the next run with this capture folder can't pick up old text.
  std::remove(path.c_str());
  return text;
}
}  // namespace

ProgramRun runProgram(const std::vector<std::string>& argv, const ProgramPlace& place) {
  const std::string out = place.captureFolder + "/program-stdout.txt";
  const std::string err = place.captureFolder + "/program-stderr.txt";
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!place.workingFolder.empty() && chdir(place.workingFolder.c_str()) != 0) _exit(126);
    // Opened after the chdir, so a relative captureFolder would be looked up in workingFolder here
    // but in the test's folder by the parent; give an absolute one. It comes before the user
    // switch, so the files open with the test's own rights.
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    if (!place.configFolder.empty()) setenv("PELORIN_GIF_CONFIG_DIR", place.configFolder.c_str(), 1);
    // putenv keeps the pointer it is given; the strings in `place` live on in the child until
    // exec.
    for (const std::string& entry : place.environment) putenv(const_cast<char*>(entry.c_str()));
    // Groups go first and the user id last, because a process that has given up root may no longer
    // change its groups.
    if (place.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(UnprivilegedUserId, UnprivilegedUserId,
                                                 UnprivilegedUserId) != 0 ||
         setresuid(UnprivilegedUserId, UnprivilegedUserId, UnprivilegedUserId) != 0))
      _exit(CannotDropPrivilegesStatus);
    execvp(args[0], args.data());
    _exit(127);
  }
  ProgramRun run;
  int status = 0;
  // When fork or the wait fails, the run keeps its status of -1 and empty texts.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.output = takeText(out);
  run.errors = takeText(err);
  return run;
}

namespace {
unsigned runUserId() { return geteuid() == 0 ? UnprivilegedUserId : geteuid(); }
}  // namespace

UnprivilegedFolder::UnprivilegedFolder(const std::string& program) {
  // In /tmp itself: a TMPDIR of the test may be closed to the other user.
  std::string pattern = "/tmp/pelorin-unprivileged-XXXXXX";
  // mkdtemp replaces the X's inside `pattern` itself, which then holds the real path.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  ::chmod(path_.c_str(), 0755);
  giveToRunUser(path_);
  program_ = path_ + "/" + std::filesystem::path(program).filename().string();
  std::filesystem::copy_file(program, program_);
  ::chmod(program_.c_str(), 0755);
}

UnprivilegedFolder::~UnprivilegedFolder() {
  std::error_code ignored;
  // With an error code, a failed removal doesn't throw out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string UnprivilegedFolder::makeFolder(const std::string& name, unsigned mode) const {
  const std::string folder = path_ + "/" + name;
  std::filesystem::create_directories(folder);
  // Parents made on the way for a nested name aren't handed over, just the last folder. The mode
  // is set by a chmod afterwards, so the umask doesn't trim it.
  giveToRunUser(folder);
  ::chmod(folder.c_str(), mode);
  return folder;
}

void UnprivilegedFolder::giveToRunUser(const std::string& path) const {
  // Without root nothing is done, as what the test makes already belongs to the user who runs the
  // program.
  if (geteuid() == 0 && ::chown(path.c_str(), runUserId(), runUserId()) != 0)
    throw std::runtime_error("chown failed: " + path);
}
