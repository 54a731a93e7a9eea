// Inside the platform: the state that display.cpp, keys.cpp and flip.cpp share
// (the open window, the pacing path) and the held-key logic, kept apart from
// GLFW's callbacks so that tests can drive it directly.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pacing_internal.h"

struct GLFWwindow;

namespace platform {

// Held state of every key, by GLFW key code, fed with GLFW's key actions.
class KeyState {
 public:
  static constexpr int kKeys = 512;  // above GLFW_KEY_LAST
  void OnKey(int glfw_key, int action);  // press sets, release clears, repeat nothing
  void Clear();                          // focus lost or gained: nothing held
  bool Held(int glfw_key) const;
 private:
  bool held_[kKeys] = {};
};

// The GLFW key code for one of our key codes (KEY_ESCAPE is 27; the printable
// keys share their codes with GLFW's).
int GlfwKeyFor(int key);

// The fatal error when the display mode is refused, at start or on return.
inline constexpr char kModeRefused[] = "GLGraphicsDriver failed to set display mode";

}  // namespace platform

// The open display that Graphics returns: the fullscreen window and its pacing
// state. Between runs of Graphics and EndGraphics there is one, CurrentGraphics().
class TGraphics {
 public:
  GLFWwindow* window = nullptr;
  int width = 0;
  int height = 0;
  int depth = 0;             // bits per pixel of the mode asked
  bool vsync = false;        // the measurement found the rate kept
  std::optional<platform::FrameSchedule> schedule;  // the millisecond-clock path
  int interval = -1;         // the swap interval last set (-1: not yet)
  bool mode_refused = false; // the window gained the focus without the mode asked
  platform::KeyState keys;
};

namespace platform {

TGraphics& CurrentGraphics();

// Set the swap interval when it differs from the one in force.
void SetSwapInterval(int interval);

// GLFW's key callback: feeds the display's KeyState.
void OnKeyEvent(GLFWwindow* window, int key, int scancode, int action, int mods);

}  // namespace platform
