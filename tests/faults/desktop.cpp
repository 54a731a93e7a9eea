#include "tests/faults/desktop.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace faults {

using e2e::Clock;
using e2e::Run;
using e2e::WaitUntil;

bool EndedWithCode(const std::optional<e2e::Exit>& exit, int code) {
  return exit && exit->exited && exit->code == code;
}

std::string Describe(const std::optional<e2e::Exit>& exit) {
  return exit ? exit->Describe() : "hung, killed by the test";
}

std::string FaultsDir() { return CF_FAULTS_SOURCE_DIR; }

Desktop::Desktop(const std::string& config) : server_(e2e::XServer::Xorg(config)) {
  const std::string& d = server_->display();
  openbox_ = std::make_unique<e2e::Process>(std::vector<std::string>{"openbox"}, d);
  // openbox announces itself on the root window once it manages the screen.
  bool managed = WaitUntil(
      [&] {
        return Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, d).out.find("window id") !=
               std::string::npos;
      },
      20s, 50ms);
  if (!managed) throw std::runtime_error("openbox did not start:\n" + openbox_->Stderr());
  // On a loaded machine xmessage now and then ends before it maps its window:
  // start it again, a few times at most.
  for (int attempt = 0; attempt < 3 && other_window_.empty(); ++attempt) {
    other_ = std::make_unique<e2e::Process>(
        std::vector<std::string>{"xmessage", "-geometry", "200x80+20+20", "the other window"}, d);
    WaitUntil(
        [&] {
          // xmessage sets no _NET_WM_PID; it is the only one of its class here.
          std::string out =
              Run({"xdotool", "search", "--onlyvisible", "--class", "xmessage"}, d).out;
          other_window_ = out.substr(0, out.find('\n'));
          return !other_window_.empty() || !other_->Running();
        },
        20s, 20ms);
  }
  if (other_window_.empty())
    throw std::runtime_error(std::string("xmessage did not map its window (") +
                             (other_->Running() ? "still running" : "ended") + "):\n" +
                             other_->Stderr());
}

bool Desktop::WaitForActive(const std::string& window, Clock::duration timeout) {
  return WaitUntil(
      [&] {
        std::string active = Run({"xdotool", "getactivewindow"}, display()).out;
        return active.substr(0, active.find('\n')) == window;
      },
      timeout, 20ms);
}

bool Iconified(const std::string& display, const std::string& window) {
  // "window state: Iconic" from the ICCCM WM_STATE property openbox keeps.
  std::string out = Run({"xprop", "-id", window, "WM_STATE"}, display).out;
  return out.find("Iconic") != std::string::npos;
}

long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name, which ends at the last ')': state is field 3,
  // utime field 14, stime field 15.
  std::size_t end = stat.rfind(')');
  if (end == std::string::npos) return -1;
  std::istringstream fields(stat.substr(end + 2));
  std::string field;
  long utime = -1, stime = -1;
  for (int n = 3; fields >> field; ++n) {
    if (n == 3 && field == "Z") return -1;
    if (n == 14) utime = std::stol(field);
    if (n == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime < 0 || stime < 0 ? -1 : utime + stime;
}

}  // namespace faults
