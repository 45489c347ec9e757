/*
 * Starts one Xvfb per process, learns its display number through a pipe, and registers an exit
 * handler that ends and reaps it. A later call finds serverPid set and returns at once.
 */
#include "support/private_x_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {
pid_t serverPid = -1;

void stopServer() {
  if (serverPid <= 0) return;
  kill(serverPid, SIGTERM);
  waitpid(serverPid, nullptr, 0);
  serverPid = -1;
}
}  // namespace

bool usePrivateXServer() {
  if (serverPid > 0) return true;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    const std::string fd = std::to_string(pipeFds[1]);
    // -noreset: the server stays as it is between the test's clients.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Without this close the read below would never see the end of the pipe if Xvfb failed to start.
  close(pipeFds[1]);
  if (child < 0) {
    close(pipeFds[0]);
    return false;
  }
  // The server writes its display number once it accepts connections.
  std::string number;
  char c = 0;
  while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipeFds[0]);
  if (number.empty()) {
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return false;
  }
  serverPid = child;
  std::atexit(stopServer);
  // Set after success alone, so a failed start leaves DISPLAY as it was; number "5" gives ":5".
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}
