// Key polling: the held state of each key from GLFW's key events, and the
// window system's and the signals' requests to end the program.
#include <GLFW/glfw3.h>

#include "platform/display_internal.h"
#include "platform/platform.h"

namespace platform {

volatile std::sig_atomic_t end_requested = 0;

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
  CurrentDisplay().keys.OnKey(key, action);
}

}  // namespace platform

int KeyDown(int key) {
  platform::Display& d = platform::CurrentDisplay();
  if (d.window) glfwPollEvents();
  if (d.mode_refused) RuntimeError("GLGraphicsDriver failed to set display mode");
  if (platform::end_requested || (d.window && glfwWindowShouldClose(d.window))) EndProgram();
  return d.keys.Held(platform::GlfwKeyFor(key)) ? 1 : 0;
}
