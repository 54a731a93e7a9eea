// The program around its module body: the working directory, the end
// handlers, EndProgram and the fatal run-time error. Every way out (EndProgram, RuntimeError, a return from main) runs each
// handler once, including when a handler itself ends the program.
#include "platform/program_internal.h"

#include <limits.h>
#include <unistd.h>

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

}  // namespace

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
