/*
 * Runs X servers, the demo and small command-line tools as child processes, and judges them by
 * exit status, captured output, /proc and screenshots. Spawn makes each child the leader of its
 * own process group; WaitPid or Process::Running reaps it, and Stop ends the whole group when it
 * overstays. RunCommand runs tools such as xrandr and xdotool to the end, and the mode and window
 * queries parse their text. WaitUntil repeats such a query until it holds or time runs out. Demo
 * and Desktop build on these, with logs and output kept in temporary folders that live as long as
 * their owner.
 */
#include "tests/program/harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <png.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

extern char** environ;

namespace program {

namespace fs = std::filesystem;

std::string DemoBinary() { return CF_DEMO_BINARY; }
std::string ProbeBinary() { return CF_PROBE_BINARY; }
std::string ScreenshotTool() { return CF_SCREENSHOT_TOOL; }
std::string CorpusDir() { return CF_CORPUS_DIR; }
std::string XStateTool() { return CF_XSTATE_TOOL; }

// The whole line must match: "mode refused" is not found in "error: mode refused". A last line
// without a newline still counts.
bool HasLine(const std::string& text, const std::string& line) {
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);)
    if (l == line) return true;
  return false;
}

namespace {

// Overwrites an existing target and carries the permissions over, so a copied binary stays
// executable. Failures throw.
void CopyFile(const std::string& from, const std::string& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::status(from).permissions());
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a child's descriptors 0, 1 and 2 become, and for Stream::kDefault the
// file each opens (0 for reading, 1 and 2 for writing).
struct Streams {
  std::array<Stream, 3> kinds = {Stream::kDefault, Stream::kDefault, Stream::kDefault};
  std::array<std::string, 3> files = {"/dev/null", "/dev/null", "/dev/null"};
};

// Starts argv[0] in its own process group, with DISPLAY set (unset when empty),
// the given descriptors 0 to 2 and, when `fd3` is given, a copy of it as 3;
// every other descriptor is closed and every signal at its default. The child
// asks to die with the test where the kernel honours that; ctest's timeout
// also ends a test's children.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& display,
            const std::string& cwd, const Streams& streams,
            const std::vector<std::pair<int, rlim_t>>& limits = {},
            const std::vector<std::string>& extra_env = {}, int fd3 = -1) {
  // Everything the child needs is made here: between fork and exec only plain
  // system calls run.
  std::vector<char*> args;
  // execvpe wants char* but does not write through it. The pointers refer to the caller's strings,
  // which outlive the fork.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_strings;
  // The prefix includes the '=', so only DISPLAY itself is dropped and a longer name that begins
  // the same way is kept.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env_strings.push_back(*e);
  if (!display.empty()) env_strings.push_back("DISPLAY=" + display);
  // Given first, so they win over the same names inherited.
  env_strings.insert(env_strings.begin(), extra_env.begin(), extra_env.end());
  // The pointers are taken only once env_strings is complete, because an insertion can move the
  // strings and leave earlier pointers dangling.
  std::vector<char*> env;
  for (std::string& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);
  // The read end of a dead pipe is closed before the fork, so no process holds it.
  int dead[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i) {
    if (streams.kinds[i] != Stream::kDeadPipe) continue;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    close(fds[0]);
    dead[i] = fds[1];
  }

  // Taken before the fork, so that the child can compare it with its own getppid().
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Parent and child both set the group, whichever runs first, so kill(-pid) works as soon as
    // Spawn returns.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the test died between fork and prctl, no death signal will come any more. The child then
    // has another parent, and leaves by itself.
    if (getppid() != parent) _exit(127);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    int from[3];
    for (int i = 0; i < 3; ++i) {
      from[i] = -1;
      if (streams.kinds[i] == Stream::kDeadPipe) from[i] = dead[i];
      if (streams.kinds[i] == Stream::kDefault) {
        // Stdout and stderr may name the same file, as for a server's log. Each is opened
        // separately with its own offset, and O_APPEND keeps one from overwriting what the other
        // wrote.
        int flags = i == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC | O_APPEND;
        from[i] = open(streams.files[i].c_str(), flags | O_CLOEXEC, 0644);
        if (from[i] < 0) _exit(127);
      }
    }
    // dup2 clears close-on-exec on the copy; a descriptor already in place keeps
    // its flag, so that is cleared by hand.
    for (int i = 0; i < 3; ++i) {
      if (from[i] == i) fcntl(i, F_SETFD, 0);
      else if (from[i] >= 0) dup2(from[i], i);
    }
    // Whatever stood at 3 may be one of the files opened above, but it has been copied to its
    // place by now and can be overwritten.
    if (fd3 >= 0) dup2(fd3, 3);
    // Closed only after the opens above, which would otherwise take the freed low numbers for
    // other files.
    for (int i = 0; i < 3; ++i)
      if (streams.kinds[i] == Stream::kClosed) close(i);
    // Also closes the originals of the files and dead pipes, whose copies now stand at 0 to 2.
    close_range(fd3 >= 0 ? 4 : 3, ~0u, 0);
    // Soft and hard limit are the same, so an unprivileged child cannot raise it again. They come
    // after the descriptors are set up, so that a low limit on open files does not hinder that.
    for (const auto& [resource, limit] : limits) {
      const rlimit value{limit, limit};
      if (setrlimit(resource, &value) != 0) _exit(127);
    }
    // exec resets handlers but keeps ignored signals ignored and blocked ones blocked, so both are
    // undone here. The calls for SIGKILL and SIGSTOP fail, which does no harm as these are always
    // at their default.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) sigaction(s, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A name without a slash is looked up in the test's own PATH, not in one given through
    // extra_env. 127 marks a failed start, as in a shell.
    execvpe(args[0], args.data(), env.data());
    _exit(127);
  }
  setpgid(pid, pid);
  // The child now holds the only write ends of the dead pipes.
  for (int fd : dead)
    if (fd >= 0) close(fd);
  return pid;
}

// A status that is neither an exit nor a death by signal leaves both unset, which Describe reports
// as an unknown end. Linux gives ru_maxrss in kilobytes.
Exit Decode(int status, const rusage& usage) {
  Exit e;
  if (WIFEXITED(status)) {
    e.exited = true;
    e.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    e.signal = WTERMSIG(status);
  }
  e.max_rss_kb = usage.ru_maxrss;
  return e;
}

// Waits for `pid` until `timeout`; the raw status and its resource use, or nothing.
std::optional<std::pair<int, rusage>> WaitPid(pid_t pid, Clock::duration timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    rusage usage{};
    // Asked before the deadline is checked, so a child that has already ended is found even with a
    // timeout of zero.
    pid_t r = wait4(pid, &status, WNOHANG, &usage);
    if (r == pid) return std::make_pair(status, usage);
    // No such child, for example one already reaped: the caller gets the same answer as for a
    // timeout.
    if (r < 0) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(2ms);
  }
}

// Ends a whole process group: `first_signal`, then SIGKILL if it lingers; reaps `pid`.
void Stop(pid_t pid, int first_signal, Clock::duration grace) {
  // The negative number addresses the group, so the child's own children get the signal too. Only
  // the leader is waited for: if it ends within the grace time, no SIGKILL follows.
  kill(-pid, first_signal);
  if (!WaitPid(pid, grace)) {
    kill(-pid, SIGKILL);
    WaitPid(pid, 10s);
  }
}

}  // namespace

// ---- folders ----------------------------------------------------------------

TempDir::TempDir() {
  // mkdtemp writes the unique name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char name[] = "/tmp/cf-program.XXXXXX";
  if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
  path_ = name;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do. Whatever cannot be removed stays behind.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

// ---- X servers ---------------------------------------------------------------

namespace {

// Starts a server given "-displayfd 3" and reads the number it writes there.
void StartServer(std::vector<std::string> argv, const std::string& log, pid_t* pid,
                 std::string* display) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // The server picks a free display number itself and writes it once it is ready, so servers of
  // parallel tests do not collide and no separate wait for start-up is needed.
  argv.insert(argv.begin() + 1, {"-displayfd", "3"});
  Streams streams;
  streams.files[1] = streams.files[2] = log;
  *pid = Spawn(argv, "", "", streams, {}, {}, fds[1]);
  // With the test's copy of the write end closed, a server that dies at start gives end of file at
  // once instead of using up the 30 s.
  close(fds[1]);
  std::string number;
  auto deadline = Clock::now() + 30s;
  for (;;) {
    // Worked out anew for each byte, so the 30 s bound the whole read and not each poll.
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
  // "12\n" becomes ":12". If nothing arrived, *display is left alone, and the callers take an
  // empty one as a failed start.
  if (!number.empty()) *display = ":" + number;
}

std::string ConfigFile(Monitor monitor) {
  const std::string dir = CF_PROGRAM_SOURCE_DIR;
  switch (monitor) {
    case Monitor::k800x600At60: return dir + "/xorg-800x600-60.conf";
    case Monitor::k800x600At75: return dir + "/xorg-800x600-75.conf";
    case Monitor::kNo800x600: return dir + "/xorg-no-800x600.conf";
  }
  return "";
}

}  // namespace

std::unique_ptr<XServer> XServer::Xvfb(const std::string& screen) {
  std::unique_ptr<XServer> server(new XServer);
  server->dir_ = std::make_unique<TempDir>();
  server->log_path_ = server->dir_->path() + "/xvfb.log";
  // Without -noreset the server would reset each time its last client leaves, and every xrandr or
  // xdotool call is such a short-lived client.
  StartServer({"Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
              server->log_path_, &server->pid_, &server->display_);
  // The log is read while the folder still exists. The throw then destroys `server`, which stops
  // the process whose pid StartServer has already stored.
  if (server->display_.empty())
    throw std::runtime_error("Xvfb did not start:\n" + server->Log());
  return server;
}

std::unique_ptr<XServer> XServer::Xorg(Monitor monitor) {
  std::unique_ptr<XServer> server(new XServer);
  server->dir_ = std::make_unique<TempDir>();
  server->log_path_ = server->dir_->path() + "/xorg.log";
  StartServer({"Xorg", "-config", ConfigFile(monitor), "-noreset", "-nolisten", "tcp",
               "-logfile", server->log_path_},
              server->log_path_, &server->pid_, &server->display_);
  if (server->display_.empty())
    throw std::runtime_error("Xorg did not start:\n" + server->Log());
  // The tests take the return of this mode as proof of a restored desktop, which means something
  // only if the server started in it.
  const std::string mode = OutputMode(server->display_);
  if (mode != kDesktopMode)
    throw std::runtime_error("Xorg started in mode \"" + mode + "\", not " + kDesktopMode +
                             ":\n" + server->Log());
  return server;
}

XServer::~XServer() {
  // SIGTERM lets the server remove its lock file and socket. Without a started server nothing may
  // be sent: kill with 0 would reach the test's own group.
  if (pid_ > 0) Stop(pid_, SIGTERM, 10s);
}

std::string XServer::Log() const { return ReadFile(log_path_); }

// ---- processes -----------------------------------------------------------------

std::string Exit::Describe() const {
  if (exited) return "exit code " + std::to_string(code);
  if (signal) return std::string("killed by signal ") + strsignal(signal);
  return "unknown end";
}

bool EndedWithCode(const std::optional<Exit>& exit, int code) {
  // An empty `exit`, which Process::Wait returns for a hang, satisfies neither this test nor
  // EndedBySignal.
  return exit && exit->exited && exit->code == code;
}

bool EndedBySignal(const std::optional<Exit>& exit, int signal) {
  return exit && !exit->exited && exit->signal == signal;
}

std::string Describe(const std::optional<Exit>& exit) {
  return exit ? exit->Describe() : "hung, killed by the test";
}

Process::Process(const std::vector<std::string>& argv, const std::string& display,
                 const Options& options)
    : dir_(std::make_unique<TempDir>()), started_(Clock::now()) {
  Streams streams;
  streams.kinds = options.streams;
  // The file is created only for a stream of kind kDefault. For a closed stream or a dead pipe
  // there is none, and Stdout or Stderr returns "".
  streams.files[1] = dir_->path() + "/stdout";
  streams.files[2] = dir_->path() + "/stderr";
  pid_ = Spawn(argv, display, options.cwd, streams, options.limits, options.env);
}

Process::~Process() {
  // Once reaped, the pid may belong to another process, so it must not be signalled. Signal and
  // SignalGroup keep the same rule.
  if (!reaped_) Stop(pid_, SIGKILL, 10s);
}

void Process::Reap(int status, const rusage& usage) {
  reaped_ = true;
  exit_ = Decode(status, usage);
}

bool Process::Running() {
  if (reaped_) return false;
  int status = 0;
  rusage usage{};
  // Finding the end also reaps the child, so its exit is stored here for a later Wait. A zombie
  // therefore counts as ended.
  if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
    Reap(status, usage);
    return false;
  }
  return true;
}

std::optional<Exit> Process::Wait(Clock::duration timeout) {
  if (reaped_) return exit_;
  if (auto ended = WaitPid(pid_, timeout)) {
    Reap(ended->first, ended->second);
    return exit_;
  }
  Stop(pid_, SIGKILL, 10s);  // hung: killed, and the caller sees no end of its own
  // Stop has done the reaping, so the pid is given up here too.
  reaped_ = true;
  return std::nullopt;
}

void Process::Signal(int signal) {
  if (!reaped_) kill(pid_, signal);
}

void Process::SignalGroup(int signal) {
  if (!reaped_) kill(-pid_, signal);
}

std::string Process::Stdout() const { return ReadFile(dir_->path() + "/stdout"); }
std::string Process::Stderr() const { return ReadFile(dir_->path() + "/stderr"); }

// The tool's stderr goes to /dev/null. A timeout or a death by signal leaves `code` at its initial
// value, and what was written until then is still returned.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& display,
                  Clock::duration timeout) {
  TempDir dir;
  Streams streams;
  streams.files[1] = dir.path() + "/out";
  pid_t pid = Spawn(argv, display, "", streams);
  CommandResult result;
  if (auto ended = WaitPid(pid, timeout)) {
    if (WIFEXITED(ended->first)) result.code = WEXITSTATUS(ended->first);
  } else {
    Stop(pid, SIGKILL, 10s);
  }
  result.out = ReadFile(streams.files[1]);
  return result;
}

// `done` runs at least once, and once more after the last sleep. Its own running time is not cut
// short, so a slow query can overrun the timeout.
bool WaitUntil(const std::function<bool()>& done, Clock::duration timeout, Clock::duration poll) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(poll);
  }
}

// ---- display mode, windows, keys ------------------------------------------------

std::string OutputMode(const std::string& display) {
  CommandResult r = RunCommand({"xrandr"}, display);
  // From "DUMMY0 connected primary 1024x768+0+0 ..." this takes "1024x768". Only an output that is
  // switched on has the +x+y part, and the space before "connected" keeps "disconnected" out. It
  // is the output's size, not the screen's, which can stay larger when only the output's mode
  // changes.
  static const std::regex output(R"(^\S+ connected .*?\b(\d+x\d+)\+\d+\+\d+)");
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, output)) return m[1];
  }
  return "";
}

std::string WindowOf(const std::string& display, pid_t pid) {
  // Finds the window by the process id the client itself put on it. Only mapped windows are
  // searched, so an iconified one gives "". Of several, the first is taken.
  CommandResult r =
      RunCommand({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, display);
  std::istringstream lines(r.out);
  std::string first;
  std::getline(lines, first);
  return first;
}

bool Iconified(const std::string& display, const std::string& window) {
  // "window state: Iconic" from the ICCCM WM_STATE property openbox keeps.
  std::string out = RunCommand({"xprop", "-id", window, "WM_STATE"}, display).out;
  // If xprop fails there is no text, and the window counts as not iconified.
  return out.find("Iconic") != std::string::npos;
}

// A snapshot: a process listed here may be gone before the caller looks at it, which ReadStat
// answers with nothing.
std::vector<pid_t> AllProcesses() {
  std::vector<pid_t> pids;
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") == std::string::npos) pids.push_back(std::stoi(name));
  }
  return pids;
}

std::optional<ProcStat> ReadStat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name stands in parentheses and may hold any character, so the
  // fields after it are counted from the last ')': state is field 3, the
  // parent field 4, utime field 14, stime field 15.
  const std::size_t open = stat.find('('), close = stat.rfind(')');
  // A process that has gone leaves an empty string, which ends here.
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  ProcStat result;
  result.name = stat.substr(open + 1, close - open - 1);
  // Skips the ')' and the space. From "42 (a) b) S 1 ..." the name is "a) b" and the fields start
  // at "S", the first one counted as 3.
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long utime = -1, stime = -1;
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n == 3) result.state = field[0];
    if (n == 4) result.parent = std::stoi(field);
    if (n == 14) utime = std::stol(field);
    if (n == 15) stime = std::stol(field);
  }
  // Still -1 if the line broke off before field 15.
  if (utime < 0 || stime < 0) return std::nullopt;
  result.cpu_ticks = utime + stime;
  return result;
}

long CpuTicks(pid_t pid) {
  const std::optional<ProcStat> stat = ReadStat(pid);
  // A zombie keeps its tick count, but gets -1 like a missing process, so a test waiting for the
  // count to grow does not take it for a working one.
  return stat && stat->state != 'Z' ? stat->cpu_ticks : -1;
}

HeldKey::HeldKey(const std::string& display, const std::string& key)
    : display_(display), key_(key) {
  held_ = true;  // released in any case: a half-sent keydown must not stay down
  RunCommand({"xdotool", "keydown", key_}, display_);
}

HeldKey::~HeldKey() { Release(); }

void HeldKey::Release() {
  if (!held_) return;
  // Cleared before the command runs, so the destructor sends no second keyup after an explicit
  // Release.
  held_ = false;
  RunCommand({"xdotool", "keyup", key_}, display_, 5s);
}

// ---- pictures ------------------------------------------------------------------

int Image::Count(int x0, int y0, int x1, int y1,
                 const std::function<bool(const std::uint8_t*)>& test) const {
  // The rectangle excludes x1 and y1 and is clipped to the picture: x from -5 to 10 tests columns
  // 0 to 9. An empty or reversed one gives 0.
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
      if (test(At(x, y))) ++n;
  return n;
}

namespace {

std::optional<Image> ReadPng(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it: 800x600 at 3 bytes a pixel takes 1,440,000 bytes.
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

}  // namespace

std::optional<Image> Screenshot(const std::string& display, int width, int height,
                                const std::string& keep) {
  TempDir dir;
  // A picture under `keep` stays for the caller. Otherwise it goes with `dir` on return, after
  // ReadPng has decoded it.
  std::string path = keep.empty() ? dir.path() + "/shot.png" : keep;
  CommandResult r =
      RunCommand({ScreenshotTool(), path, std::to_string(width), std::to_string(height)}, display);
  if (r.code != 0) return std::nullopt;
  return ReadPng(path);
}

// ---- installing the program ------------------------------------------------------

Texture BuiltTexture(const std::string& name) {
  return {Texture::Kind::kCopy, fs::path(DemoBinary()).parent_path() / name};
}

Texture CorpusTexture(const std::string& file) {
  const fs::path from = fs::path(CorpusDir()) / file;
  // Asked first, because exists() is true for a directory as well. The result stands for a new
  // empty directory, not a copy of this one.
  if (fs::is_directory(from)) return {Texture::Kind::kDirectory, ""};
  if (fs::exists(from)) return {Texture::Kind::kCopy, from};
  // A name the corpus lacks is no error: it means the texture is left out, which is how
  // "missing.png" works.
  return {Texture::Kind::kNothing, ""};
}

Installed::Installed(const std::map<std::string, Texture>& textures) {
  // Each install has its own copy of the binary under a unique path, by which ProcessesOf can tell
  // its processes from those of other tests.
  CopyFile(DemoBinary(), binary());
  for (const char* name : {kTexture1, kTexture2}) {
    // A slot not named in `textures` gets the built texture. A key that is neither slot's name has
    // no effect.
    auto given = textures.find(name);
    const Texture texture = given != textures.end() ? given->second : BuiltTexture(name);
    const std::string to = dir_.path() + "/" + name;
    switch (texture.kind) {
      case Texture::Kind::kCopy: CopyFile(texture.source, to); break;
      // The target need not exist, so a dangling link can be made too.
      case Texture::Kind::kSymlink: fs::create_symlink(texture.source, to); break;
      case Texture::Kind::kFifo:
        if (mkfifo(to.c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed: " + to);
        break;
      case Texture::Kind::kDirectory: fs::create_directory(to); break;
      case Texture::Kind::kNothing: break;
    }
  }
}

std::string Installed::binary() const { return dir_.path() + "/cubefield2"; }

std::vector<pid_t> ProcessesOf(const std::string& binary) {
  std::vector<pid_t> found;
  std::error_code ignored;
  for (pid_t pid : AllProcesses()) {
    // A zombie has no executable link any more.
    if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ignored) == binary)
      found.push_back(pid);
  }
  return found;
}

SilentXServer::Socket::~Socket() { close(fd); }

SilentXServer::SilentXServer() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  // Owned from here on, so the descriptor is closed even if the constructor throws below.
  socket_.reset(new Socket{fd});
  // Display N listens on TCP port 6000 + N; take the first free one above the
  // numbers the real servers of the tests pick.
  for (int number = 600; number < 1000; ++number) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Nothing accepts the connections. The kernel completes them from the listen queue, so a
    // client connects and then waits for a reply that does not come.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        listen(fd, 8) == 0) {
      // A host before the colon makes the client use TCP instead of the local socket. Number 600
      // means port 6600.
      display_ = "127.0.0.1:" + std::to_string(number);
      return;
    }
  }
  throw std::runtime_error("no free port for a silent X server");
}

// ---- the demo -------------------------------------------------------------------

Demo::Demo(const std::string& display, const std::string& binary, Options options)
    : display_(display) {
  // Unless the test chose a folder, the demo runs in an empty one, and whatever it writes there is
  // removed with it.
  if (options.cwd.empty()) {
    cwd_ = std::make_unique<TempDir>();
    options.cwd = cwd_->path();
  }
  process_ = std::make_unique<Process>(std::vector<std::string>{binary}, display, options);
}

std::string Demo::WaitForWindow(Clock::duration timeout) {
  std::string window;
  WaitUntil(
      [&] {
        // An ended demo will show no window, so the wait stops early. `window` is then still "",
        // the same answer as for a timeout.
        if (!process_->Running()) return true;
        window = WindowOf(display_, process_->pid());
        return !window.empty();
      },
      timeout, 5ms);
  return window;
}

bool Demo::WaitForMode(const std::string& mode, Clock::duration timeout) {
  // Kept apart from WaitUntil's result, which is also true when the demo ended. WaitForPicture
  // does the same.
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
        // One pixel that is not black is enough, whoever drew it. A failed screenshot counts as
        // not yet and is tried again.
        seen = shot && shot->Count(0, 0, 800, 600, [](const std::uint8_t* p) { return !IsBlack(p); }) > 0;
        return seen;
      },
      timeout, 5ms);
  return seen;
}

std::optional<Exit> Demo::EscapeAndWait(Clock::duration timeout) {
  // Held until the demo has ended or the wait has run out, since a short tap could fall between
  // two of its key tests. The destructor releases it after Wait returns.
  HeldKey escape(display_, "Escape");
  return process_->Wait(timeout);
}

std::string Demo::Report() {
  std::string status = process_->Running() ? "still running" : "ended";
  return "demo " + status + "\n--- stdout:\n" + process_->Stdout() + "\n--- stderr:\n" +
         process_->Stderr();
}

// ---- the desktop ----------------------------------------------------------------

Desktop::Desktop() : server_(XServer::Xorg()) {
  // The order matters: openbox needs the server, and the other window is started only once openbox
  // manages the screen.
  const std::string& d = server_->display();
  openbox_ = std::make_unique<Process>(std::vector<std::string>{"openbox"}, d);
  // openbox announces itself on the root window once it manages the screen.
  bool managed = WaitUntil(
      [&] {
        // The id is printed only when the property is set; otherwise xprop says that it is
        // missing.
        return RunCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, d).out.find("window id") !=
               std::string::npos;
      },
      20s, 50ms);
  if (!managed) throw std::runtime_error("openbox did not start:\n" + openbox_->Stderr());
  // On a loaded machine xmessage now and then ends before it maps its window:
  // start it again, a few times at most.
  for (int attempt = 0; attempt < 3 && other_window_.empty(); ++attempt) {
    // The assignment destroys the previous attempt's Process, which kills an xmessage still
    // running without a window.
    other_ = std::make_unique<Process>(
        std::vector<std::string>{"xmessage", "-geometry", "200x80+20+20", "the other window"}, d);
    WaitUntil(
        [&] {
          // xmessage sets no _NET_WM_PID; it is the only one of its class here.
          std::string out =
              RunCommand({"xdotool", "search", "--onlyvisible", "--class", "xmessage"}, d).out;
          other_window_ = out.substr(0, out.find('\n'));
          // Ends the wait as soon as xmessage has gone, so that the next attempt need not wait out
          // the 20 s.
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
        std::string active = RunCommand({"xdotool", "getactivewindow"}, display()).out;
        // Compared as text, so `window` must be a decimal id as xdotool prints it, like those of
        // WindowOf, and not the hexadecimal form of xprop.
        return active.substr(0, active.find('\n')) == window;
      },
      timeout, 20ms);
}

void XorgTest::SetUp() {
  server_ = XServer::Xorg();
  display_ = server_->display();
}

void DesktopTest::SetUp() {
  desktop_ = std::make_unique<Desktop>();
  display_ = desktop_->display();
}

std::string DesktopTest::StartDemo() {
  demo_ = std::make_unique<Demo>(display_);
  // The mode comes first, because WaitForPicture would also accept what the desktop shows. On
  // failure demo_ stays set, so the caller can still print its report.
  if (!demo_->WaitForMode(kProgramMode, 30s) || !demo_->WaitForPicture(30s)) return "";
  std::string window = demo_->WaitForWindow();
  // A mapped window need not have the focus yet, and tests that take the focus away must start
  // with the demo having it.
  if (window.empty() || !desktop_->WaitForActive(window)) return "";
  return window;
}

}  // namespace program
