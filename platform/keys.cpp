// Key polling: the held state of each key from GLFW's key events, and the
// window system's and the signals' requests to end the program.
#include <GLFW/glfw3.h>

#include "platform/display_internal.h"
#include "platform/platform.h"
#include "platform/program_internal.h"
#include "platform/x11_internal.h"

namespace platform {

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
  platform::EndIfRequested();
  if (platform::WindowDestroyed() || (d.window && glfwWindowShouldClose(d.window))) EndProgram();
  return d.keys.Held(platform::GlfwKeyFor(key)) ? 1 : 0;
}
