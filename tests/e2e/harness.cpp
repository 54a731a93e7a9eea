/*
 * Drives programs as child processes and judges them from outside by exit status, output files,
 * xrandr lines, window ids and screenshots. Children are started by Spawn, polled through WaitPid
 * and ended through Stop, which relies on each child leading its own process group. Servers and
 * Process objects keep a pid and stop it in their destructors, while Run handles short helper
 * commands from start to end. The display queries, keys and screenshots are built on Run, and Demo
 * combines them with Process in polling loops that also finish once the program has ended. A
 * collected exit status can't be fetched again, so Process stores it.
 */
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <png.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {

namespace fs = std::filesystem;

std::string DemoBinary() { return CF_DEMO_BINARY; }
std::string ScreenshotTool() { return CF_SCREENSHOT_TOOL; }
std::string SourceDir() { return CF_E2E_SOURCE_DIR; }

namespace {

// A file that is missing or can't be opened reads as an empty string, not as an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts argv[0] in its own process group with DISPLAY set (when not empty),
// stdin from /dev/null and stdout/stderr into the given files (or /dev/null).
// `fd3` becomes the child's descriptor 3. The child asks to die with the test
// where the kernel honours that; ctest's timeout also ends a test's children.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& display,
            const std::string& cwd, const std::string& out, const std::string& err,
            int fd3 = -1) {
  // The pointers refer to the strings in argv and the list is built before the fork, leaving the
  // child only system calls and setenv before exec. execvp needs the closing null.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died between fork and prctl, no death signal would ever arrive; a changed
    // parent pid reveals that case.
    if (getppid() != parent) _exit(127);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.empty() ? "/dev/null" : err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0) _exit(127);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    if (fd3 >= 0) dup2(fd3, 3);  // dup2 clears close-on-exec on the copy
    execvp(args[0], args.data());
    // A failed exec reaches the caller as exit code 127, not as an exception. _exit skips the exit
    // handlers and stdio buffers inherited from the test.
    _exit(127);
  }
  // Parent and child both set the group, so it exists whichever runs first and a later kill(-pid)
  // finds it.
  setpgid(pid, pid);
  return pid;
}

Exit Decode(int status) {
  Exit e;
  if (WIFEXITED(status)) {
    e.exited = true;
    e.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    e.signal = WTERMSIG(status);
  }
  return e;
}

// Waits for `pid` until `timeout`; the raw status, or nothing.
std::optional<int> WaitPid(pid_t pid, Clock::duration timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    // An error, such as a child that was already reaped, gives the same empty result as a timeout.
    // The status is checked before the deadline, so a zero timeout still polls once.
    if (r < 0) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(2ms);
  }
}

// Ends a whole process group: SIGTERM, then SIGKILL if it lingers; reaps `pid`.
void Stop(pid_t pid, int first_signal, Clock::duration grace) {
  kill(-pid, first_signal);
  if (!WaitPid(pid, grace)) {
    kill(-pid, SIGKILL);
    WaitPid(pid, 10s);
  }
}

}  // namespace

// ---- folders ----------------------------------------------------------------

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
  char name[] = "/tmp/cf-e2e.XXXXXX";
  if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
  path_ = name;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void CopyFile(const std::string& from, const std::string& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::status(from).permissions());
}

// ---- X servers ---------------------------------------------------------------

namespace {

// Starts a server given "-displayfd 3" and reads the number it writes there.
void StartServer(std::vector<std::string> argv, const std::string& log, pid_t* pid,
                 std::string* display) {
  int fds[2];
  // Close-on-exec drops both pipe ends in the server; only the copy made as descriptor 3 survives
  // exec.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  argv.insert(argv.begin() + 1, {"-displayfd", "3"});
  *pid = Spawn(argv, "", "", log, log, fds[1]);
  // With the parent's write end closed, a server that dies early gives end of file at once instead
  // of using up the 30 seconds.
  close(fds[1]);
  std::string number;
  auto deadline = Clock::now() + 30s;
  for (;;) {
    // The remaining time is recomputed for each byte, so the limit covers the whole number.
    // Reading "12" and a newline gives display ":12"; if no digit arrives, display stays empty and
    // the caller throws.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char c;
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) *display = ":" + number;
}

}  // namespace

std::unique_ptr<XServer> XServer::Xvfb(const std::string& screen) {
  // The object exists before the start and receives the pid directly, so the throw below still
  // stops the server through the destructor. The log is read into the message before its folder
  // goes.
  std::unique_ptr<XServer> server(new XServer);
  server->dir_ = std::make_unique<TempDir>();
  server->log_path_ = server->dir_->path() + "/xvfb.log";
  // -noreset keeps the server from resetting when its last client leaves, which happens often here
  // because xrandr and xdotool connect only briefly.
  StartServer({"Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
              server->log_path_, &server->pid_, &server->display_);
  if (server->display_.empty())
    throw std::runtime_error("Xvfb did not start:\n" + server->Log());
  return server;
}

std::unique_ptr<XServer> XServer::Xorg(const std::string& config) {
  std::unique_ptr<XServer> server(new XServer);
  server->dir_ = std::make_unique<TempDir>();
  server->log_path_ = server->dir_->path() + "/xorg.log";
  StartServer({"Xorg", "-config", config, "-noreset", "-nolisten", "tcp", "-logfile",
               server->log_path_},
              server->log_path_, &server->pid_, &server->display_);
  if (server->display_.empty())
    throw std::runtime_error("Xorg did not start:\n" + server->Log());
  return server;
}

XServer::~XServer() {
  // pid_ is still -1 if Spawn threw, and negating that would signal process 1. The server is
  // stopped before dir_, which holds its log, is destroyed.
  if (pid_ > 0) Stop(pid_, SIGTERM, 10s);
}

// waitpid gives 0 only while the child runs. The first call after its end reaps it and later calls
// fail; both count as not alive.
bool XServer::Alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

std::string XServer::Log() const { return ReadFile(log_path_); }

// ---- processes -----------------------------------------------------------------

std::string Exit::Describe() const {
  if (exited) return "exit code " + std::to_string(code);
  if (signal) return std::string("killed by signal ") + strsignal(signal);
  return "unknown end";
}

Process::Process(const std::vector<std::string>& argv, const std::string& display,
                 const std::string& cwd)
    : dir_(std::make_unique<TempDir>()), started_(Clock::now()) {
  pid_ = Spawn(argv, display, cwd, dir_->path() + "/stdout", dir_->path() + "/stderr");
}

Process::~Process() {
  // Once reaped, the pid may belong to another process, so nothing is sent to it.
  if (!reaped_) Stop(pid_, SIGKILL, 10s);
}

void Process::Reap(int status) {
  reaped_ = true;
  exit_ = Decode(status);
}

bool Process::Running() {
  if (reaped_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    // The status is kept here, so a Wait after a polling loop that noticed the exit returns it
    // immediately.
    Reap(status);
    return false;
  }
  return true;
}

std::optional<Exit> Process::Wait(Clock::duration timeout) {
  if (reaped_) return exit_;
  if (std::optional<int> status = WaitPid(pid_, timeout)) {
    Reap(*status);
    return exit_;
  }
  Stop(pid_, SIGKILL, 10s);  // hung: killed, and the caller sees no end of its own
  // exit_ stays empty, so further calls to Wait also return nothing.
  reaped_ = true;
  return std::nullopt;
}

void Process::Signal(int signal) {
  // Reaches only the process itself, whereas Stop signals its whole group.
  if (!reaped_) kill(pid_, signal);
}

std::string Process::Stdout() const { return ReadFile(dir_->path() + "/stdout"); }
std::string Process::Stderr() const { return ReadFile(dir_->path() + "/stderr"); }

CommandResult Run(const std::vector<std::string>& argv, const std::string& display,
                  Clock::duration timeout) {
  TempDir dir;
  std::string out = dir.path() + "/out";
  pid_t pid = Spawn(argv, display, "", out, "");
  CommandResult result;
  if (std::optional<int> status = WaitPid(pid, timeout)) {
    // A command that was killed or timed out keeps code -1, yet whatever it wrote before that is
    // still returned.
    if (WIFEXITED(*status)) result.code = WEXITSTATUS(*status);
  } else {
    Stop(pid, SIGKILL, 10s);
  }
  result.out = ReadFile(out);
  return result;
}

bool WaitUntil(const std::function<bool()>& done, Clock::duration timeout, Clock::duration poll) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    // Tested at least once, even with a zero timeout. A slow `done` isn't interrupted, so the
    // total wait can exceed `timeout` by the length of one call.
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(poll);
  }
}

// ---- display mode, windows, keys ------------------------------------------------

std::string OutputMode(const std::string& display) {
  CommandResult r = Run({"xrandr"}, display);
  // The space before "connected" rules out "disconnected", and the required offset skips outputs
  // without an active mode. The lazy part steps over words such as "primary", so "1024x768+0+0"
  // yields "1024x768".
  static const std::regex output(R"(^\S+ connected .*?\b(\d+x\d+)\+\d+\+\d+)");
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, output)) return m[1];
  }
  return "";
}

std::string WindowOf(const std::string& display, pid_t pid) {
  CommandResult r =
      Run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, display);
  std::istringstream lines(r.out);
  std::string first;
  // xdotool prints one id per line and the first is taken; with no output, `first` stays empty.
  std::getline(lines, first);
  return first;
}

HeldKey::HeldKey(const std::string& display, const std::string& key)
    : display_(display), key_(key) {
  held_ = true;  // released in any case: a half-sent keydown must not stay down
  Run({"xdotool", "keydown", key_}, display_);
}

HeldKey::~HeldKey() { Release(); }

void HeldKey::Release() {
  if (!held_) return;
  // Cleared first, so the destructor sends no second keyup after an explicit Release.
  held_ = false;
  Run({"xdotool", "keyup", key_}, display_, 5s);
}

// ---- pictures ------------------------------------------------------------------

int Image::Count(int x0, int y0, int x1, int y1,
                 const std::function<bool(const std::uint8_t*)>& test) const {
  int n = 0;
  // At does no bounds check, so the rectangle is clipped here. Asking for 800x600 of a 640x480
  // image tests only the 640x480 pixels that exist.
  for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
      if (test(At(x, y))) ++n;
  return n;
}

std::optional<Image> ReadPng(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
  // The format must be set before PNG_IMAGE_SIZE, which depends on it: 800x600 in RGB needs
  // 1,440,000 bytes. Row stride 0 below means tightly packed rows, as At expects.
  png.format = PNG_FORMAT_RGB;
  Image image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  return image;
}

std::optional<Image> Screenshot(const std::string& display, int width, int height,
                                const std::string& keep) {
  // Must outlive ReadPng, since without `keep` the picture lies in this folder.
  TempDir dir;
  std::string path = keep.empty() ? dir.path() + "/shot.png" : keep;
  CommandResult r =
      Run({ScreenshotTool(), path, std::to_string(width), std::to_string(height)}, display);
  if (r.code != 0) return std::nullopt;
  return ReadPng(path);
}

// ---- the demo -------------------------------------------------------------------

Demo::Demo(const std::string& display, const std::string& binary, const std::string& cwd)
    : display_(display) {
  std::string dir = cwd;
  if (dir.empty()) {
    // Owned only when no folder was given. cwd_ is declared before process_, so the program is
    // ended before its working folder is removed.
    cwd_ = std::make_unique<TempDir>();
    dir = cwd_->path();
  }
  process_ = std::make_unique<Process>(std::vector<std::string>{binary}, display, dir);
}

std::string Demo::WaitForWindow(Clock::duration timeout) {
  std::string window;
  WaitUntil(
      [&] {
        // True here only stops the polling; `window` is still empty, which tells the caller the
        // program ended.
        if (!process_->Running()) return true;
        window = WindowOf(display_, process_->pid());
        return !window.empty();
      },
      timeout, 5ms);
  return window;
}

bool Demo::WaitForMode(const std::string& mode, Clock::duration timeout) {
  bool seen = false;
  WaitUntil(
      [&] {
        if (!process_->Running()) return true;
        seen = OutputMode(display_) == mode;
        return seen;
      },
      timeout);
  return seen;
}

bool Demo::WaitForPicture(Clock::duration timeout) {
  bool seen = false;
  WaitUntil(
      [&] {
        if (!process_->Running()) return true;
        std::optional<Image> shot = Screenshot(display_, 800, 600);
        // A failed screenshot counts as not yet drawn and is retried. One pixel with a channel of
        // 16 or more is enough: (16,0,0) passes, (15,15,15) doesn't.
        seen = shot && shot->Count(0, 0, 800, 600, [](const std::uint8_t* p) { return !IsBlack(p); }) > 0;
        return seen;
      },
      timeout, 5ms);
  return seen;
}

std::optional<Exit> Demo::EscapeAndWait(Clock::duration timeout) {
  // Stays down for the whole wait and is released on return, after the program has ended or been
  // killed.
  HeldKey escape(display_, "Escape");
  return process_->Wait(timeout);
}

std::string Demo::Report() {
  std::string status = process_->Running() ? "still running" : "ended";
  return "demo " + status + "\n--- stdout:\n" + process_->Stdout() + "\n--- stderr:\n" +
         process_->Stderr();
}

}  // namespace e2e
