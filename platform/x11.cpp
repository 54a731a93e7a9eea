// Everything that calls Xlib directly: the handlers for X errors and for the
// connection breaking, and the guardian, a small process that puts the
// desktop mode back when the program ends without doing so itself.
//
// The guardian is forked before the display is opened and holds no X
// connection of the program's. It records the CRTC configuration of every
// output through XRandR, then waits on a pipe. A clean end writes 'R' (the
// desktop mode is back) before the pipe closes; any other end (SIGKILL, a
// crash, a signal not handled, the X client killed) closes the pipe without
// it, and the guardian sets every CRTC whose configuration changed back to the
// recorded one. It does nothing when the X server is gone, and every X step it
// takes is bounded by an alarm, so it never outlives the program by more than
// a moment.
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#define GLFW_EXPOSE_NATIVE_GLX
#include <GLFW/glfw3native.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/display_internal.h"
#include "platform/program_internal.h"
#include "platform/x11_internal.h"

namespace platform {
namespace {

// ---- X errors ---------------------------------------------------------------

XID watched_window = 0;         // the display's X window
XID watched_drawable = 0;       // its GLX window
bool window_destroyed = false;  // a request on it failed: another client destroyed it
XErrorHandler xlib_default = nullptr;

// Xlib's default answer to a protocol error is exit() from inside Xlib, where
// the end handlers cannot close the display. An error on the display's own
// window (or its GLX window) means it was destroyed from outside: KeyDown ends
// the program as for a close. Any other error keeps Xlib's default.
int OnXError(::Display* x, XErrorEvent* error) {
  const XID id = error->resourceid;
  if (id && (id == watched_window || id == watched_drawable)) {
    window_destroyed = true;
    return 0;
  }
  return xlib_default ? xlib_default(x, error) : 0;
}

// Xlib calls this when the connection breaks and exits if it returns. Nothing
// of the display can be closed any more, so say why and leave at once; the
// guardian puts the desktop mode back if the server lives on.
int OnXConnectionLost(::Display*) {
  static const char message[] = "Lost the connection to the X server\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
  _exit(1);
}

// ---- the guardian -------------------------------------------------------------

constexpr char kRestored = 'R';
constexpr unsigned kXStepSeconds = 3;  // the most any X step of the guardian may take
constexpr int kReadyWaitMs = 2000;     // the most the program waits for the recording

int guardian_pipe = -1;  // write end: closes when the program ends, however it ends
int guardian_ready = -1; // read end: a byte once the desktop configuration is recorded

struct CrtcConfig {
  RRCrtc crtc;
  int x, y;
  RRMode mode;
  Rotation rotation;
  std::vector<RROutput> outputs;
};

int IgnoreXError(::Display*, XErrorEvent*) { return 0; }
int QuitOnXConnectionLost(::Display*) { _exit(0); }

// A connection of the guardian's own, with errors ignored and a lost
// connection ending it quietly; null when there is no server or no RandR.
::Display* OpenGuardianDisplay() {
  ::Display* x = XOpenDisplay(nullptr);
  if (!x) return nullptr;
  XSetErrorHandler(IgnoreXError);
  XSetIOErrorHandler(QuitOnXConnectionLost);
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(x, &event_base, &error_base) || !XRRQueryVersion(x, &major, &minor) ||
      major < 1 || (major == 1 && minor < 2)) {
    XCloseDisplay(x);
    return nullptr;
  }
  return x;
}

std::vector<CrtcConfig> ReadCrtcs(::Display* x, XRRScreenResources* resources) {
  std::vector<CrtcConfig> configs;
  for (int i = 0; i < resources->ncrtc; ++i) {
    XRRCrtcInfo* info = XRRGetCrtcInfo(x, resources, resources->crtcs[i]);
    if (!info) continue;
    configs.push_back({resources->crtcs[i], info->x, info->y, info->mode, info->rotation,
                       std::vector<RROutput>(info->outputs, info->outputs + info->noutput)});
    XRRFreeCrtcInfo(info);
  }
  return configs;
}

std::vector<CrtcConfig> RecordDesktop() {
  ::Display* x = OpenGuardianDisplay();
  if (!x) return {};
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x, DefaultRootWindow(x));
  std::vector<CrtcConfig> configs;
  if (resources) {
    configs = ReadCrtcs(x, resources);
    XRRFreeScreenResources(resources);
  }
  XCloseDisplay(x);
  return configs;
}

// Sets back every CRTC whose configuration differs from the recorded one.
void RestoreDesktop(const std::vector<CrtcConfig>& recorded) {
  ::Display* x = OpenGuardianDisplay();
  if (!x) return;
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x, DefaultRootWindow(x));
  if (resources) {
    const std::vector<CrtcConfig> now = ReadCrtcs(x, resources);
    for (const CrtcConfig& was : recorded) {
      for (const CrtcConfig& is : now) {
        if (is.crtc != was.crtc) continue;
        if (is.mode == was.mode && is.x == was.x && is.y == was.y && is.rotation == was.rotation &&
            is.outputs == was.outputs)
          break;
        XRRSetCrtcConfig(x, resources, was.crtc, CurrentTime, was.x, was.y, was.mode, was.rotation,
                         const_cast<RROutput*>(was.outputs.data()),
                         static_cast<int>(was.outputs.size()));
        break;
      }
    }
    XRRFreeScreenResources(resources);
    XSync(x, False);
  }
  XCloseDisplay(x);
}

// The guardian's whole life, in the forked process; never returns.
[[noreturn]] void Guard(int program_end, int ready) {
  // Its own session: no terminal's signals, and the program's process group
  // can be killed without taking the guardian along.
  setsid();
  for (int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE})
    ::signal(signal, SIG_IGN);
  // It writes nothing and keeps no other file of the program's open.
  const int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != program_end && fd != ready) close(fd);

  alarm(kXStepSeconds);
  const std::vector<CrtcConfig> recorded = RecordDesktop();
  alarm(0);
  const char recorded_byte = recorded.empty() ? '0' : '1';
  [[maybe_unused]] const ssize_t sent = write(ready, &recorded_byte, 1);
  close(ready);
  if (recorded.empty()) _exit(0);

  char said = 0;
  ssize_t n;
  while ((n = read(program_end, &said, 1)) < 0 && errno == EINTR) {
  }
  if (n == 1 && said == kRestored) _exit(0);
  alarm(kXStepSeconds);
  RestoreDesktop(recorded);
  _exit(0);
}

}  // namespace

void KeepXErrorHandler() {
  GLFWwindow* window = CurrentGraphics().window;
  if (window) {
    watched_window = glfwGetX11Window(window);
    watched_drawable = glfwGetGLXWindow(window);
  }
  XErrorHandler previous = XSetErrorHandler(OnXError);
  if (!xlib_default && previous != OnXError) xlib_default = previous;
}

bool WindowDestroyed() { return window_destroyed; }

void HandleXConnectionLoss() { XSetIOErrorHandler(OnXConnectionLost); }

void StartGuardian() {
  int end_pipe[2], ready_pipe[2];
  if (pipe2(end_pipe, O_CLOEXEC) != 0) return;
  if (pipe2(ready_pipe, O_CLOEXEC) != 0) {
    close(end_pipe[0]);
    close(end_pipe[1]);
    return;
  }
  // Forked twice, so that the guardian is not the program's child: nothing
  // has to reap it, and it lives on when the program is gone.
  const pid_t middle = fork();
  if (middle == 0) {
    if (fork() == 0) {
      close(end_pipe[1]);
      close(ready_pipe[0]);
      Guard(end_pipe[0], ready_pipe[1]);
    }
    _exit(0);
  }
  close(end_pipe[0]);
  close(ready_pipe[1]);
  if (middle < 0) {
    close(end_pipe[1]);
    close(ready_pipe[0]);
    return;
  }
  while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  guardian_pipe = end_pipe[1];
  guardian_ready = ready_pipe[0];
}

void AwaitGuardian() {
  if (guardian_ready < 0) return;
  pollfd ready{guardian_ready, POLLIN, 0};
  for (int waited = 0; waited < kReadyWaitMs; waited += 50) {
    if (poll(&ready, 1, 50) != 0) break;  // recorded, gone, or a signal
    EndIfRequested();
  }
  EndIfRequested();
  close(guardian_ready);
  guardian_ready = -1;
}

void DismissGuardian() {
  if (guardian_pipe < 0) return;
  [[maybe_unused]] const ssize_t sent = write(guardian_pipe, &kRestored, 1);
  close(guardian_pipe);
  guardian_pipe = -1;
}

}  // namespace platform
