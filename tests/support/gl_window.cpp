/*
 * Opens one GLFW window with a current OpenGL context and reads its back buffer into memory. The
 * destructor shuts down GLFW as a whole, so the lifetimes of two windows must not overlap.
 */
#include "tests/support/gl_window.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>

namespace testgl {

Window::Window(int width, int height) : width_(width), height_(height) {
  if (!glfwInit()) {
    std::fprintf(stderr, "gl_window: no X display (run under with-xvfb)\n");
    std::exit(2);
  }
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_DEPTH_BITS, 24);
  glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  GLFWwindow* w = glfwCreateWindow(width, height, "test", nullptr, nullptr);
  if (!w) {
    std::fprintf(stderr, "gl_window: no OpenGL context\n");
    std::exit(2);
  }
  glfwMakeContextCurrent(w);
  window_ = w;
  glViewport(0, 0, width, height);
}

Window::~Window() {
  glfwDestroyWindow(static_cast<GLFWwindow*>(window_));
  glfwTerminate();
}

std::vector<std::uint8_t> Window::ReadPixels() const {
  std::vector<std::uint8_t> bottom_up(static_cast<size_t>(width_) * height_ * 4);
  glFinish();
  // The frame is taken from the back buffer, so read it before swapping buffers: a swap leaves
  // that buffer's contents undefined.
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  std::vector<std::uint8_t> top_down(bottom_up.size());
  const size_t row = static_cast<size_t>(width_) * 4;
  // OpenGL hands over the bottom row first. At height 256, row 0 of the result is row 255 of the
  // read.
  for (int y = 0; y < height_; ++y)
    std::copy_n(&bottom_up[(height_ - 1 - y) * row], row, &top_down[y * row]);
  return top_down;
}

}  // namespace testgl
