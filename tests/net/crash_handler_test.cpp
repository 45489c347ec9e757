// A process that crashes on purpose: its report reaches the local server,
// the reporter shows the message and opens the crash page, and the process
// still ends by the signal's default action.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "net/crash_report.h"
#include "net/vendor.h"
#include "net_test_helpers.h"
#include "platform/crash_handler.h"
#include "platform/file_helpers.h"
#include "support/local_http_server.h"

extern char** environ;

namespace {
// Results are stored here, and because it is volatile the compiler must keep the division and the
// recursion that produce them.
volatile int sink = 0;

// Deep enough to run off the end of any stack.
int recurse(int depth) {
  // Being volatile, the 4096 bytes are really touched in each call, and the addition after the
  // recursive call keeps it from becoming a plain tail call that needs no new stack.
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth == -1) return 0;  // never: keeps the compiler from calling this endless
  return recurse(depth + 1) + frame[0];
}

// An unknown kind, or a fault that does not end the process, falls through to exit code 3. That is
// a normal exit, so a test's WIFSIGNALED check fails on it.
[[noreturn]] void crash(const std::string& kind) {
  if (kind == "segv") {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  } else if (kind == "abort") {
    std::abort();
  } else if (kind == "fpe") {
    // Volatile operands leave the division to run time; with constants the compiler could fold or
    // drop it.
    volatile int zero = 0;
    volatile int one = 1;
    sink = one / zero;
  } else if (kind == "stack") {
    sink = recurse(0);
  }
  std::_Exit(3);
}

// Run before main when this program is started as the crashing process:
// PELORIN_CRASH_VICTIM names the way to crash, PELORIN_CRASH_VENDOR the
// vendor address.
const bool victim = [] {
  const char* kind = std::getenv("PELORIN_CRASH_VICTIM");
  if (kind == nullptr) return false;
  // These crashes are expected, so none should leave a core file behind.
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  const char* reporter = std::getenv("PELORIN_CRASH_REPORTER");
  // Exit code 4 tells a handler that could not be installed from a crash that did not happen,
  // which gives 3.
  if (!installCrashHandler(reporter ? reporter : PELORIN_CLI_PATH, {"crash-report"})) std::_Exit(4);
  setVendorUrl(std::getenv("PELORIN_CRASH_VENDOR"));
  crash(kind);
}();

// The status is the raw one from waiting, to be read with WIFSIGNALED and WTERMSIG. The initial 0
// reads as a normal exit, so a failed spawn cannot pass for a crash.
struct VictimEnd {
  int status = 0;
  std::string output;  // standard output and error
};

// Starts this same test program again with the crash variables set. The child gets the whole
// environment, so a variable the caller set beforehand, such as PELORIN_CRASH_REPORTER, reaches it
// too.
VictimEnd runVictim(const std::string& kind, const std::string& vendor, const TempFolder& folder) {
  ScopedEnvironment environment;
  environment.set("PELORIN_CRASH_VICTIM", kind);
  environment.set("PELORIN_CRASH_VENDOR", vendor);
  environment.set("PELORIN_GIF_BROWSER", writeBrowserStandIn(folder));
  std::string log = folder / "victim.log";
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order added: descriptor 1 must already be the log when 2 is made a
  // copy of it. Sharing one open file also shares the offset, so the two streams do not overwrite
  // each other.
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, self, &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  VictimEnd end;
  if (spawned != 0) return end;
  waitBounded(pid, end.status);
  end.output = readText(log);
  return end;
}

TEST(CrashHandler, ReportsShowsThePageAndEndsByTheSignal) {
  const std::pair<const char*, int> cases[] = {
      {"segv", SIGSEGV}, {"abort", SIGABRT}, {"fpe", SIGFPE}, {"stack", SIGSEGV}};
  for (const auto& [kind, signal] : cases) {
    SCOPED_TRACE(kind);
    TempFolder folder;
    LocalHttpServer server([](ServerConnection& c) {
      while (c.readRequest())
        if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")) return;
    });
    VictimEnd end = runVictim(kind, server.url(""), folder);
    ASSERT_TRUE(WIFSIGNALED(end.status)) << "status " << end.status << "\n" << end.output;
    EXPECT_EQ(WTERMSIG(end.status), signal);

    std::string code = std::to_string(signal);
    char hexCode[16];
    std::snprintf(hexCode, sizeof hexCode, "0x%x", signal);
    std::vector<ReceivedRequest> requests = server.requests();
    // Only the report counts as a request; the crash page address is looked for in opened.txt
    // instead.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path.rfind("/report_error.asp?", 0), 0u);
    // The text is matched in its URL-encoded form, for SIGSEGV (11)
    // "exceptionCode%3A0xb%2C+EIP%3D0x". The match stops at 0x because the address differs between
    // runs.
    EXPECT_NE(requests[0].path.find(std::string("&label=AppCrash&text=exceptionCode%3A") +
                                    hexCode + "%2C+EIP%3D0x"),
              std::string::npos)
        << requests[0].path;
    EXPECT_NE(end.output.find(CrashMessage), std::string::npos) << end.output;
    std::string opened = readText(folder / "opened.txt");
    EXPECT_EQ(opened.rfind(server.url("/app_crash.asp?v=6.2&ecode=") + hexCode + "&eip=0x", 0),
              0u)
        << opened;
  }
}

TEST(CrashHandler, WithoutAVendorOnlyTheMessageShows) {
  TempFolder folder;
  VictimEnd end = runVictim("segv", "", folder);
  ASSERT_TRUE(WIFSIGNALED(end.status));
  EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
  EXPECT_NE(end.output.find(CrashMessage), std::string::npos);
  EXPECT_FALSE(fileExists(folder / "opened.txt"));
}

TEST(CrashHandler, AMissingReporterStillEndsByTheSignal) {
  TempFolder folder;
  ScopedEnvironment environment;
  environment.set("PELORIN_CRASH_REPORTER", folder / "no-such-reporter");
  VictimEnd end = runVictim("segv", "http://127.0.0.1:1", folder);
  ASSERT_TRUE(WIFSIGNALED(end.status));
  EXPECT_EQ(WTERMSIG(end.status), SIGSEGV);
  // The message comes from the reporter process, so without one it is absent from the log.
  EXPECT_EQ(end.output.find(CrashMessage), std::string::npos);
}

TEST(CrashReport, FormatsTheTextAndThePage) {
  // The code is unpadded lower-case hex (11 gives 0xb), the address 16 upper-case digits.
  EXPECT_EQ(crashText(11, 0x401a2f), "exceptionCode:0xb, EIP=0x0000000000401A2F");
  setVendorUrl("http://127.0.0.1:1");
  EXPECT_EQ(crashPageUrl(6, 0x10),
            "http://127.0.0.1:1/app_crash.asp?v=6.2&ecode=0x6&eip=0x0000000000000010&");
  // The vendor address outlives the call that sets it, so it is cleared here; with none there is
  // no page.
  setVendorUrl("");
  EXPECT_EQ(crashPageUrl(6, 0x10), "");
  EXPECT_EQ(runCrashReporter({"x"}), 2);
}
}  // namespace
