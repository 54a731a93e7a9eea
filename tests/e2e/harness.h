// Driving the built program from outside: X servers of its own, the demo as a
// child process, the display mode as xrandr reports it, keys through xdotool
// and screenshots. Every wait has a timeout; every server, process and key is
// released by a destructor, so a failing test leaves nothing behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Paths the build passes in.
std::string DemoBinary();      // the built cubefield2, beside its textures
std::string ScreenshotTool();  // the built screenshot tool
std::string SourceDir();       // tests/e2e in the source tree

// A private folder under /tmp, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
 private:
  std::string path_;
};

void CopyFile(const std::string& from, const std::string& to);

// An X server on a display number it picks itself (-displayfd), so servers of
// parallel tests never collide. Stopped on destruction.
class XServer {
 public:
  // Xvfb with one screen of the given WxHxD; its only mode is that size.
  static std::unique_ptr<XServer> Xvfb(const std::string& screen = "800x600x24");
  // Xorg with the dummy video driver, from a config file (see xorg-*.conf here).
  static std::unique_ptr<XServer> Xorg(const std::string& config);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& display() const { return display_; }  // ":N"
  bool Alive() const;
  std::string Log() const;  // the server's log, for failure messages
 private:
  XServer() = default;
  pid_t pid_ = -1;
  std::string display_;
  std::unique_ptr<TempDir> dir_;
  std::string log_path_;
};

// How a child process ended.
struct Exit {
  bool exited = false;  // ended by exit(); `code` holds its status
  int code = -1;
  int signal = 0;       // the signal that killed it, when not exited
  std::string Describe() const;
};

// A child process in its own process group, with DISPLAY set and stdout and
// stderr kept in files. Killed (SIGKILL) on destruction if still running.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::string& display,
          const std::string& cwd = "");
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  pid_t pid() const { return pid_; }
  bool Running();
  // Waits until it ends; after `timeout` kills it and gives nothing.
  std::optional<Exit> Wait(Clock::duration timeout);
  void Signal(int signal);
  std::string Stdout() const;
  std::string Stderr() const;
  Clock::time_point started() const { return started_; }
 private:
  void Reap(int status);
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::optional<Exit> exit_;  // empty when it was killed for hanging
  std::unique_ptr<TempDir> dir_;
  Clock::time_point started_;
};

// Runs a helper command to its end (killed after `timeout`); its stdout.
struct CommandResult {
  int code = -1;  // -1 when it did not exit normally
  std::string out;
};
CommandResult Run(const std::vector<std::string>& argv, const std::string& display,
                  Clock::duration timeout = 10s);

// Polls `done` every `poll` until it holds or `timeout` passes.
bool WaitUntil(const std::function<bool()>& done, Clock::duration timeout,
               Clock::duration poll = 20ms);

// The mode in force on the connected output, from its xrandr line
// ("DUMMY0 connected primary 800x600+0+0 ..." gives "800x600"); "" if none.
std::string OutputMode(const std::string& display);

// The X id of a viewable window that the process `pid` owns (_NET_WM_PID), or "".
std::string WindowOf(const std::string& display, pid_t pid);

// A key held through XTEST (xdotool keydown) until destruction (keyup).
class HeldKey {
 public:
  HeldKey(const std::string& display, const std::string& key);
  ~HeldKey();
  HeldKey(const HeldKey&) = delete;
  HeldKey& operator=(const HeldKey&) = delete;
  void Release();
 private:
  std::string display_;
  std::string key_;
  bool held_ = false;
};

// An RGB picture, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  // Number of pixels in [x0, x1) x [y0, y1) for which `test` holds.
  int Count(int x0, int y0, int x1, int y1,
            const std::function<bool(const std::uint8_t*)>& test) const;
};

std::optional<Image> ReadPng(const std::string& path);
// The top-left width x height of the screen, through the screenshot tool;
// the PNG is kept at `keep` when given.
std::optional<Image> Screenshot(const std::string& display, int width, int height,
                                const std::string& keep = "");

inline bool IsBlack(const std::uint8_t* p) { return p[0] < 16 && p[1] < 16 && p[2] < 16; }

// The demo started on `display` from `cwd` (default: a fresh empty folder, so
// that nothing depends on where the test runs), with waits for its stages.
class Demo {
 public:
  explicit Demo(const std::string& display, const std::string& binary = DemoBinary(),
                const std::string& cwd = "");
  Process& process() { return *process_; }
  // Until the program's window is viewable; its id, or "" on timeout or exit.
  std::string WaitForWindow(Clock::duration timeout = 20s);
  // Until the output shows `mode` ("800x600"); false on timeout or exit.
  bool WaitForMode(const std::string& mode, Clock::duration timeout = 20s);
  // Until the top-left 800 x 600 is no longer all black: the first frame.
  bool WaitForPicture(Clock::duration timeout = 20s);
  // Holds Escape until the program ends; its end, or nothing after `timeout`.
  std::optional<Exit> EscapeAndWait(Clock::duration timeout = 15s);
  std::string Report();  // stdout, stderr and status, for failure messages
 private:
  std::string display_;
  std::unique_ptr<TempDir> cwd_;
  std::unique_ptr<Process> process_;
};

}  // namespace e2e
