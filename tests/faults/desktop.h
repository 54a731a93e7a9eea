// What the fault tests share: a dummy-driver Xorg with openbox managing its
// windows and one plain window of another client to take the focus, plus small
// readings of the demo from outside (its window's state, its CPU time).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tests/e2e/harness.h"

namespace faults {

using namespace std::chrono_literals;

const char kNullObject[] = "Attempt to access field or method of Null object";
const char kModeRefused[] = "GLGraphicsDriver failed to set display mode";

bool EndedWithCode(const std::optional<e2e::Exit>& exit, int code);
std::string Describe(const std::optional<e2e::Exit>& exit);

// The folder of this test area in the source tree (its Xorg configs).
std::string FaultsDir();

// A dummy-driver Xorg from `config`, openbox as its window manager (GLFW can
// iconify a fullscreen window only under one) and an xmessage window that can
// take the focus from the demo.
class Desktop {
 public:
  explicit Desktop(const std::string& config);
  const std::string& display() const { return server_->display(); }
  e2e::XServer& server() { return *server_; }
  const std::string& other_window() const { return other_window_; }
  // Until openbox says the focus is on `window`; false on timeout.
  bool WaitForActive(const std::string& window, e2e::Clock::duration timeout = 10s);
 private:
  std::unique_ptr<e2e::XServer> server_;
  std::unique_ptr<e2e::Process> openbox_;
  std::unique_ptr<e2e::Process> other_;
  std::string other_window_;
};

// Whether the window manager holds `window` iconified (WM_STATE Iconic).
bool Iconified(const std::string& display, const std::string& window);

// User plus system CPU time of a live process, in clock ticks; -1 once it is gone.
long CpuTicks(pid_t pid);

}  // namespace faults
