// The program around its module body: the standard streams and the working
// directory at start, the end signals, the end handlers, EndProgram and the
// fatal run-time error. Every way out (EndProgram, RuntimeError, an end
// signal, a return from main) runs each handler once, including when a
// handler itself ends the program.
#include "platform/program_internal.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace platform {
namespace {

struct Handler {
  void (*run)();
  bool ran;
};

std::vector<Handler>& Handlers() {
  static std::vector<Handler> handlers;
  return handlers;
}

// True while the handlers run from std::exit: a second exit() then is not allowed.
bool in_exit = false;

// 1 once a fatal error is under way, so that a handler's EndProgram keeps it a failure.
int exit_code = 0;

void RunAtExit() {
  in_exit = true;
  RunEndHandlers();
}

// ---- end signals ----------------------------------------------------------------

// SIGINT, SIGTERM and SIGHUP end the program as Escape does, then end the
// process by the same signal, so that a shell or a supervisor sees how it
// ended. The handler only records the signal; the program acts on it at its
// next check (every frame, and through start-up's waits). Where it cannot get
// there in time (blocked in a call that does not return) a timer ends the
// process by that signal anyway, after kEndGraceMs.
constexpr long kEndGraceMs = 500;
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> end_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "used from signal handlers");
timer_t overdue_timer;
bool have_overdue_timer = false;

// The default action of `signal`, raised: the process ends by it.
[[noreturn]] void DieBy(int signal) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // not reached: the default action of each end signal ends the process
}

void OnEndSignal(int signal) {
  int none = 0;
  if (!end_signal.compare_exchange_strong(none, signal)) return;
  if (have_overdue_timer) {
    itimerspec once = {};
    once.it_value.tv_nsec = kEndGraceMs * 1000000L;
    timer_settime(overdue_timer, 0, &once, nullptr);
  }
}

void OnEndOverdue(int) { DieBy(end_signal.load()); }

}  // namespace

void OpenStandardStreams() {
  // open() takes the lowest free descriptor, so in this order each closed one
  // of 0, 1 and 2 is the one that /dev/null fills.
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) open("/dev/null", O_RDWR);
  // A write to a pipe whose reader is gone fails with EPIPE instead of killing
  // the program before it has restored the desktop mode.
  signal(SIGPIPE, SIG_IGN);
}

void InstallEndSignals() {
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnEndOverdue;
  sigevent expiry = {};
  expiry.sigev_notify = SIGEV_SIGNAL;
  expiry.sigev_signo = SIGRTMIN;
  have_overdue_timer = sigaction(SIGRTMIN, &action, nullptr) == 0 &&
                       timer_create(CLOCK_MONOTONIC, &expiry, &overdue_timer) == 0;
  // Calls that the signal interrupts carry on as if it had not come: the end
  // happens at the program's next check, or by the timer.
  action.sa_flags = SA_RESTART;
  action.sa_handler = OnEndSignal;
  for (int signal : kEndSignals) {
    // A signal ignored from the start (nohup, a shell's background job) stays ignored.
    struct sigaction inherited = {};
    if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

void EndIfRequested() {
  const int signal = end_signal.load();
  if (!signal) return;
  RunEndHandlers();
  std::fflush(nullptr);
  DieBy(signal);
}

void ChangeToExecutableFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return;
  path[n] = '\0';
  char* slash = std::strrchr(path, '/');
  if (!slash) return;
  slash[slash == path ? 1 : 0] = '\0';  // keep "/" for a program at the root
  // A folder that cannot be entered leaves the texture files to fail with their own error.
  [[maybe_unused]] const int entered = chdir(path);
}

void AtEnd(void (*handler)()) {
  auto& handlers = Handlers();
  for (const Handler& h : handlers)
    if (h.run == handler) return;
  if (handlers.empty()) std::atexit(RunAtExit);
  handlers.push_back({handler, false});
}

void RunEndHandlers() {
  auto& handlers = Handlers();
  // Last registered first; a handler is marked before it runs, so one that ends
  // the program (or registers another) never runs again.
  for (bool again = true; again;) {
    again = false;
    for (std::size_t i = handlers.size(); i-- > 0;) {
      if (handlers[i].ran) continue;
      handlers[i].ran = true;
      handlers[i].run();
      again = true;
      break;
    }
  }
}

}  // namespace platform

void EndProgram() {
  platform::RunEndHandlers();
  if (platform::in_exit) {
    std::fflush(nullptr);
    std::_Exit(platform::exit_code);
  }
  std::exit(platform::exit_code);
}

void RuntimeError(const std::string& message, const std::string& detail) {
  std::fprintf(stderr, "%s\n", message.c_str());
  if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
  std::fflush(stderr);
  platform::exit_code = 1;
  platform::RunEndHandlers();
  if (platform::in_exit) {
    std::fflush(nullptr);
    std::_Exit(1);
  }
  std::exit(1);
}
