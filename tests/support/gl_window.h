// A real OpenGL context for tests: a plain (not fullscreen) window on the X
// server named by DISPLAY (tests run under with-xvfb), rendered by Mesa.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

namespace testgl {

// Opens a width x height window with a depth buffer and makes its context
// current; stops the test program when no context can be made.
class Window {
 public:
  Window(int width = 256, int height = 256);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }

  // The back buffer as RGBA bytes, rows from the top of the window down.
  std::vector<std::uint8_t> ReadPixels() const;

 private:
  void* window_;
  int width_, height_;
};

}  // namespace testgl
