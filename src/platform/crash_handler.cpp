#include "platform/crash_handler.h"

#include <signal.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

extern char** environ;

namespace {
constexpr int CaughtSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t MaxArgs = 16;
constexpr size_t TextSize = 4096;

// Everything the handler touches lives in static storage prepared before
// any crash.
char executable[TextSize];
char leading[MaxArgs][TextSize];
size_t leadingCount = 0;
char vendor[TextSize];
char signalText[32];
char addressText[32];
char* argv[MaxArgs + 5];
alignas(16) char alternateStack[64 * 1024];
std::atomic_flag handling = ATOMIC_FLAG_INIT;

bool copyText(char* to, const std::string& from) {
  if (from.size() >= TextSize) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

void writeDecimal(char* out, unsigned value) {
  char digits[16];
  int n = 0;
  do digits[n++] = static_cast<char>('0' + value % 10);
  while ((value /= 10) != 0);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = '\0';
}

void writeHex(char* out, uintptr_t value) {
  static const char hex[] = "0123456789abcdef";
  char digits[2 * sizeof value];
  int n = 0;
  do digits[n++] = hex[value & 0xF];
  while ((value >>= 4) != 0);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = '\0';
}

uintptr_t faultAddress(siginfo_t* info, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
  if (uc) return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  if (uc) return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  if (uc) return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
#endif
  return reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr);
}

pid_t startReporter() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  pid_t pid = _Fork();  // async-signal-safe, unlike fork() with its handlers
#else
  pid_t pid = fork();
#endif
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);  // the crashing signal is blocked here
    execve(executable, argv, environ);
    _exit(127);
  }
  return pid;
}

void onCrash(int signal, siginfo_t* info, void* context) {
  // A second crash while the first is being reported waits for the first
  // to end the process.
  if (handling.test_and_set()) {
    for (;;) pause();
  }
  int savedErrno = errno;
  writeDecimal(signalText, static_cast<unsigned>(signal));
  writeHex(addressText, faultAddress(info, context));
  if (executable[0] != '\0') {
    pid_t pid = startReporter();
    int status;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // The signal is blocked while this runs: it takes its default action as
  // soon as the handler returns (a fault simply happens again).
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  errno = savedErrno;
  raise(signal);
}

void buildArgv() {
  size_t n = 0;
  argv[n++] = executable;
  for (size_t i = 0; i < leadingCount; ++i) argv[n++] = leading[i];
  argv[n++] = vendor;
  argv[n++] = signalText;
  argv[n++] = addressText;
  argv[n] = nullptr;
}
}  // namespace

bool installCrashHandler(const std::string& reporterExecutable,
                         const std::vector<std::string>& reporterArgs) {
  if (reporterArgs.size() > MaxArgs || !copyText(executable, reporterExecutable)) return false;
  for (size_t i = 0; i < reporterArgs.size(); ++i)
    if (!copyText(leading[i], reporterArgs[i])) return false;
  leadingCount = reporterArgs.size();
  buildArgv();

  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  if (sigaltstack(&stack, nullptr) != 0) return false;
  struct sigaction action {};
  action.sa_sigaction = onCrash;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  bool ok = true;
  for (int s : CaughtSignals) ok = sigaction(s, &action, nullptr) == 0 && ok;
  return ok;
}

void setCrashReportVendorUrl(const std::string& url) {
  // Written at start-up only; a text too long for the buffer means no report.
  if (!copyText(vendor, url)) vendor[0] = '\0';
}
