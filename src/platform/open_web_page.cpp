#include "platform/open_web_page.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace {
std::vector<std::string> openers() {
  const char* chosen = std::getenv("PELORIN_GIF_BROWSER");
  if (chosen && *chosen) return {chosen};
  return {"xdg-open", "x-www-browser", "sensible-browser"};
}

void reap(pid_t pid) {
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}
}  // namespace

bool openWebPage(const std::string& address, BrowserWait wait) {
  // An address starting with "-" would be read as an option by the opener.
  if (address.empty() || address[0] == '-') return false;
  for (const std::string& opener : openers()) {
    std::string program = opener;
    std::string argument = address;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) continue;
    if (wait == BrowserWait::UntilOpenerEnds) {
      reap(pid);
    } else {
      try {
        std::thread(reap, pid).detach();
      } catch (const std::exception&) {
        // Without a thread the opener stays a zombie until we exit: harmless.
      }
    }
    return true;
  }
  return false;
}
