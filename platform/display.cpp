// The display on GLFW (X11): the OpenGL driver, the fullscreen window and its
// display mode, the pointer, the swap-rate measurement, and EndGraphics, the
// one way back to the desktop mode that every end of the program reaches.
#include <GLFW/glfw3.h>

#include <string>

#include "platform/display_internal.h"
#include "platform/platform.h"
#include "platform/program_internal.h"
#include "platform/x11_internal.h"

class TGraphicsDriver {
 public:
  int default_flags = 0;
};

namespace platform {

TGraphics& CurrentGraphics() {
  static TGraphics graphics;
  return graphics;
}

}  // namespace platform

namespace {

using platform::CurrentGraphics;
using platform::kModeRefused;

TGraphicsDriver* current_driver = nullptr;
bool glfw_up = false;
std::string glfw_error;  // GLFW's description of its latest error

void OnGlfwError(int, const char* description) { glfw_error = description ? description : ""; }

// The colour depth of a video mode in bits per pixel: 8 bits a channel is
// 32-bit colour (the fourth byte unused), any other mode its channels' sum.
int BitsPerPixel(const GLFWvidmode& mode) {
  if (mode.redBits == 8 && mode.greenBits == 8 && mode.blueBits == 8) return 32;
  return mode.redBits + mode.greenBits + mode.blueBits;
}

bool HasSizeAndDepth(const GLFWvidmode& mode, int width, int height, int depth) {
  return mode.width == width && mode.height == height && BitsPerPixel(mode) == depth;
}

// The refresh rate to ask of GLFW for width x height at `depth` bits per pixel
// on `monitor`: `hertz` where the monitor lists that mode, its own rate where
// it lists it at another rate, nothing where it lacks it.
bool ChooseRefresh(GLFWmonitor* monitor, int width, int height, int depth, int hertz,
                   int* refresh) {
  int count = 0;
  const GLFWvidmode* modes = monitor ? glfwGetVideoModes(monitor, &count) : nullptr;
  bool mode_offered = false;
  for (int i = 0; i < count; ++i) {
    if (!HasSizeAndDepth(modes[i], width, height, depth)) continue;
    if (modes[i].refreshRate == hertz) {
      *refresh = hertz;
      return true;
    }
    mode_offered = true;
  }
  *refresh = GLFW_DONT_CARE;
  return mode_offered;
}

// Whether the mode in force on the display's monitor is the display's mode.
bool ModeInForce(const TGraphics& d) {
  GLFWmonitor* monitor = glfwGetWindowMonitor(d.window);
  const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  return mode && HasSizeAndDepth(*mode, d.width, d.height, d.depth);
}

// Losing or gaining the focus clears every held key.
void OnFocus(GLFWwindow*, int) { CurrentGraphics().keys.Clear(); }

// GLFW sets the display's mode again just before it reports the window
// restored (the window manager marked it Normal), so the mode is judged here,
// whatever order the window manager sends the state and the focus in; KeyDown
// raises the error once the events are handled.
void OnIconify(GLFWwindow*, int iconified) {
  TGraphics& d = CurrentGraphics();
  if (!iconified && !ModeInForce(d)) d.mode_refused = true;
}

// Swap with vertical sync for at most a second and time each swap: three in a
// row at the rate asked decide vertical-sync pacing, else the millisecond clock.
void MeasureRate(TGraphics& d, int hertz) {
  platform::SetSwapInterval(1);
  platform::RateProbe probe(hertz);
  const std::int64_t start = platform::MilliSecs();
  while (platform::MilliSecs() - start < 1000) {
    platform::EndIfRequested();
    const std::int64_t before = platform::MilliSecs();
    glfwSwapBuffers(d.window);
    if (probe.Add(platform::MilliSecs() - before)) break;
  }
  d.vsync = probe.kept();
  if (!d.vsync) d.schedule.emplace(hertz, platform::MilliSecs());
}

}  // namespace

TGraphicsDriver* GLGraphicsDriver() {
  static TGraphicsDriver driver;
  return &driver;
}

void SetGraphicsDriver(TGraphicsDriver* driver, int flags) {
  current_driver = driver;
  if (driver) driver->default_flags = flags;
}

TGraphics* Graphics(int width, int height, int depth, int hertz, int flags) {
  if (current_driver) flags |= current_driver->default_flags;

  platform::AtEnd(EndGraphics);
  platform::AwaitGuardian();  // the desktop's mode is recorded before it changes
  glfwSetErrorCallback(OnGlfwError);
  if (!glfwInit()) RuntimeError("GLGraphicsDriver failed to open the display", glfw_error);
  glfw_up = true;

  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  int refresh = GLFW_DONT_CARE;
  if (!ChooseRefresh(monitor, width, height, depth, hertz, &refresh)) RuntimeError(kModeRefused);

  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_RED_BITS, 8);
  glfwWindowHint(GLFW_GREEN_BITS, 8);
  glfwWindowHint(GLFW_BLUE_BITS, 8);
  glfwWindowHint(GLFW_ALPHA_BITS, 8);
  glfwWindowHint(GLFW_DEPTH_BITS, (flags & GRAPHICS_DEPTHBUFFER) ? 24 : 0);
  glfwWindowHint(GLFW_DOUBLEBUFFER, (flags & GRAPHICS_BACKBUFFER) ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_REFRESH_RATE, refresh);
  glfwWindowHint(GLFW_AUTO_ICONIFY, GLFW_TRUE);

  TGraphics& d = CurrentGraphics();
  d.width = width;
  d.height = height;
  d.depth = depth;
  d.window = glfwCreateWindow(width, height, "cubefield2", monitor, nullptr);
  if (!d.window) RuntimeError("GLGraphicsDriver failed to open the display", glfw_error);
  glfwMakeContextCurrent(d.window);
  if (!ModeInForce(d)) RuntimeError(kModeRefused);

  glfwSetInputMode(d.window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
  glfwSetCursorPos(d.window, width / 2.0, height / 2.0);
  glfwSetWindowFocusCallback(d.window, OnFocus);
  glfwSetWindowIconifyCallback(d.window, OnIconify);
  glfwSetKeyCallback(d.window, platform::OnKeyEvent);
  platform::KeepXErrorHandler();

  MeasureRate(d, hertz);
  return &d;
}

void EndGraphics() {
  TGraphics& d = CurrentGraphics();
  if (d.window) {
    platform::KeepXErrorHandler();  // the window may be gone already
    glfwSetKeyCallback(d.window, nullptr);
    glfwSetWindowFocusCallback(d.window, nullptr);
    glfwSetWindowIconifyCallback(d.window, nullptr);
    glfwDestroyWindow(d.window);
  }
  d = TGraphics{};
  // Terminating restores the desktop mode of every monitor GLFW changed.
  if (glfw_up) glfwTerminate();
  glfw_up = false;
}
