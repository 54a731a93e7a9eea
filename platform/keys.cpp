// Key polling: the held state of each key from GLFW's key events, and the
// window system's and the signals' requests to end the program.
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#define GLFW_EXPOSE_NATIVE_GLX
#include <GLFW/glfw3native.h>

#include "platform/display_internal.h"
#include "platform/platform.h"

namespace platform {

volatile std::sig_atomic_t end_requested = 0;

namespace {

XID watched_window = 0;           // the display's X window
XID watched_drawable = 0;         // its GLX window
bool window_destroyed = false;    // a request on it failed: another client destroyed it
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

void KeyState::OnKey(int glfw_key, int action) {
  if (glfw_key < 0 || glfw_key >= kKeys) return;
  if (action == GLFW_PRESS) held_[glfw_key] = true;
  if (action == GLFW_RELEASE) held_[glfw_key] = false;
}

void KeyState::Clear() {
  for (bool& held : held_) held = false;
}

bool KeyState::Held(int glfw_key) const {
  return glfw_key >= 0 && glfw_key < kKeys && held_[glfw_key];
}

int GlfwKeyFor(int key) { return key == KEY_ESCAPE ? GLFW_KEY_ESCAPE : key; }

void OnKeyEvent(GLFWwindow*, int key, int, int action, int) {
  CurrentGraphics().keys.OnKey(key, action);
}

}  // namespace platform

int KeyDown(int key) {
  TGraphics& d = platform::CurrentGraphics();
  if (d.window) {
    glfwPollEvents();
    platform::KeepXErrorHandler();  // GLFW puts Xlib's default back after its own requests
  }
  if (d.mode_refused) RuntimeError(platform::kModeRefused);
  if (platform::end_requested || platform::window_destroyed ||
      (d.window && glfwWindowShouldClose(d.window)))
    EndProgram();
  return d.keys.Held(platform::GlfwKeyFor(key)) ? 1 : 0;
}
