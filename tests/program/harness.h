// Driving the built program from outside: X servers of its own (Xvfb, or Xorg
// with the dummy driver where the display mode must switch), a desktop with a
// window manager, the program installed where a test wants it and run as a
// child process, the display mode as xrandr reports it, keys through xdotool
// and screenshots. Every wait polls with a timeout; every server, process and
// key is released by a destructor, so a failing test leaves nothing behind.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace program {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The lines the program writes on standard error as it ends with a fatal error.
inline constexpr char kNullObject[] = "Attempt to access field or method of Null object";
inline constexpr char kModeRefused[] = "GLGraphicsDriver failed to set display mode";
inline constexpr char kNoDisplay[] = "GLGraphicsDriver failed to open the display";
inline constexpr char kConnectionLost[] = "Lost the connection to the X server";

// The program's mode, and the desktop's mode on the dummy-driver Xorg.
inline constexpr char kProgramMode[] = "800x600";
inline constexpr char kDesktopMode[] = "1024x768";

// The names of the two texture files beside the program.
inline constexpr char kTexture1[] = "texture.png";
inline constexpr char kTexture2[] = "texture2.png";

// Paths the build passes in.
std::string DemoBinary();      // the built cubefield2, beside its two textures
std::string ProbeBinary();     // the display probe
std::string ScreenshotTool();  // the built screenshot tool
std::string CorpusDir();       // the image corpus, with its manifest.txt
std::string XStateTool();      // plays a window manager's part on one window (xstate.cpp)

// Whether `line` is one whole line of `text`.
bool HasLine(const std::string& text, const std::string& line);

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

// The dummy-driver monitors, each with a 1024x768 desktop.
enum class Monitor {
  k800x600At60,  // offers 800x600 at 60 Hz too
  k800x600At75,  // offers 800x600 only at 75 Hz, and no mode at 60 Hz
  kNo800x600,    // offers no 800x600 at all
};

// An X server on a display number it picks itself (-displayfd), so servers of
// parallel tests never collide. Stopped on destruction.
class XServer {
 public:
  // Xvfb with one screen of the given WxHxD; its only mode is that size.
  static std::unique_ptr<XServer> Xvfb(const std::string& screen = "800x600x24");
  // Xorg with the dummy video driver, checked to start in the desktop mode.
  static std::unique_ptr<XServer> Xorg(Monitor monitor = Monitor::k800x600At60);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& display() const { return display_; }  // ":N"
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
  long max_rss_kb = 0;  // its peak resident memory (wait4's ru_maxrss), in KiB
  std::string Describe() const;
};

// Whether it ended by exit() with `code`, or was ended by `signal`; an empty
// end is a hang the test killed.
bool EndedWithCode(const std::optional<Exit>& exit, int code);
bool EndedBySignal(const std::optional<Exit>& exit, int signal);
std::string Describe(const std::optional<Exit>& exit);

// What one of a child's standard descriptors 0, 1 and 2 is.
enum class Stream {
  kDefault,   // 0 reads /dev/null; 1 and 2 are kept in files (Stdout, Stderr)
  kClosed,    // left closed, so the child's first open takes that number
  kDeadPipe,  // the write end of a pipe whose read end is closed
};

// How a child is started, besides its command and display.
struct Options {
  std::string cwd = {};  // its working directory; the test's own when empty
  std::array<Stream, 3> streams = {Stream::kDefault, Stream::kDefault, Stream::kDefault};
  // setrlimit(resource, {limit, limit}) in the child before exec, e.g. RLIMIT_AS.
  std::vector<std::pair<int, rlim_t>> limits = {};
  // "NAME=VALUE" entries added to the environment the child inherits.
  std::vector<std::string> env = {};
};

// A child process in its own process group, with DISPLAY set (unset when the
// display is empty), signals at their defaults and no descriptor of the test
// beyond 0, 1 and 2. Killed (SIGKILL) on destruction if still running.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::string& display,
          const Options& options = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  pid_t pid() const { return pid_; }
  bool Running();
  // Waits until it ends; after `timeout` kills it and gives nothing.
  std::optional<Exit> Wait(Clock::duration timeout);
  void Signal(int signal);       // to the process alone
  void SignalGroup(int signal);  // to its whole process group, as a terminal's Ctrl-C
  std::string Stdout() const;    // "" unless descriptor 1 is kDefault
  std::string Stderr() const;    // "" unless descriptor 2 is kDefault
  Clock::time_point started() const { return started_; }
 private:
  void Reap(int status, const rusage& usage);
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
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& display,
                  Clock::duration timeout = 10s);

// Polls `done` every `poll` until it holds or `timeout` passes.
bool WaitUntil(const std::function<bool()>& done, Clock::duration timeout,
               Clock::duration poll = 20ms);

// The mode in force on the connected output, from its xrandr line
// ("DUMMY0 connected primary 800x600+0+0 ..." gives "800x600"); "" if none.
std::string OutputMode(const std::string& display);

// The X id of a viewable window that the process `pid` owns (_NET_WM_PID), or "".
std::string WindowOf(const std::string& display, pid_t pid);

// Whether the window manager holds `window` iconified (WM_STATE Iconic).
bool Iconified(const std::string& display, const std::string& window);

// Every process on the machine, by the numbered folders of /proc.
std::vector<pid_t> AllProcesses();

// What /proc/PID/stat says of a process (zombies included); nothing once it
// has been reaped.
struct ProcStat {
  std::string name;    // its command name, as the kernel keeps it (15 characters at most)
  char state = '?';    // 'R', 'S', ..., 'Z' for a zombie
  pid_t parent = 0;
  long cpu_ticks = 0;  // user plus system CPU time, in clock ticks
};
std::optional<ProcStat> ReadStat(pid_t pid);

// User plus system CPU time of a live process, in clock ticks; -1 once it is gone.
long CpuTicks(pid_t pid);

// The live processes (zombies aside) whose executable is `binary`: a program
// and the guardian it forked both run an installed copy's file.
std::vector<pid_t> ProcessesOf(const std::string& binary);

// A socket that takes X connections and never answers them, as a hung X
// server does; display() names it ("127.0.0.1:N"). Closed on destruction.
class SilentXServer {
 public:
  SilentXServer();
  const std::string& display() const { return display_; }
 private:
  struct Socket {
    int fd;
    ~Socket();
  };
  std::unique_ptr<Socket> socket_;
  std::string display_;
};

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

// The top-left width x height of the screen, through the screenshot tool;
// the PNG is kept at `keep` when given.
std::optional<Image> Screenshot(const std::string& display, int width, int height,
                                const std::string& keep = "");

inline bool IsBlack(const std::uint8_t* p) { return p[0] < 16 && p[1] < 16 && p[2] < 16; }

// What stands under a texture's name in an installed program's folder.
struct Texture {
  enum class Kind { kCopy, kSymlink, kFifo, kDirectory, kNothing };
  Kind kind = Kind::kNothing;
  std::string source;  // the file that kCopy copies and kSymlink points to
};
// The build's own texture of that name (kTexture1 or kTexture2), copied.
Texture BuiltTexture(const std::string& name);
// A corpus entry: its copy, a directory for a directory, nothing for an absent entry.
Texture CorpusTexture(const std::string& file);

// The built program copied into a fresh folder beside its two textures, the
// build's own except where `textures` names another; removed on destruction.
class Installed {
 public:
  explicit Installed(const std::map<std::string, Texture>& textures = {});
  std::string binary() const;  // the program's copy
  const std::string& folder() const { return dir_.path(); }
 private:
  TempDir dir_;
};

// The demo started on `display` from `options.cwd` (default: a fresh empty
// folder, so that nothing depends on where the test runs), with waits for its
// stages.
class Demo {
 public:
  explicit Demo(const std::string& display, const std::string& binary = DemoBinary(),
                Options options = {});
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

// A dummy-driver Xorg (800x600 at 60 Hz offered), openbox as its window
// manager (GLFW can iconify a fullscreen window only under one) and an
// xmessage window that can take the focus from the demo.
class Desktop {
 public:
  Desktop();
  const std::string& display() const { return server_->display(); }
  const std::string& other_window() const { return other_window_; }
  // Until openbox says the focus is on `window`; false on timeout.
  bool WaitForActive(const std::string& window, Clock::duration timeout = 10s);
 private:
  std::unique_ptr<XServer> server_;
  std::unique_ptr<Process> openbox_;
  std::unique_ptr<Process> other_;
  std::string other_window_;
};

// A test on a dummy-driver Xorg of its own (800x600 at 60 Hz offered on a
// 1024x768 desktop), with no window manager.
class XorgTest : public ::testing::Test {
 protected:
  void SetUp() override;
  std::unique_ptr<XServer> server_;
  std::string display_;
};

// A test on a Desktop of its own, where StartDemo brings the demo up.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // The demo drawing at 800x600 with the focus; its window id, or "" on failure.
  std::string StartDemo();
  std::unique_ptr<Desktop> desktop_;
  std::string display_;
  std::unique_ptr<Demo> demo_;
};

}  // namespace program
