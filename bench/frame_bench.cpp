// The whole frame on the real GL driver, pacing off: a plain 800 x 600 window
// of our own (swap interval 0), the real Init with the real textures, then the
// real Display, whose Flip here only swaps. Prints milliseconds per frame
// (swap to swap, the event poll included, as in the program's loop) and its
// split into issuing the frame's GL calls and the swap, where the driver
// finishes the frame and presents it.
//   frame_bench [FRAMES]   (default 300, after 30 frames of warm-up)
#include <GL/glew.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/harness.h"
#include "platform/program_internal.h"
#include "scene/cubefield2.h"

namespace {

GLFWwindow* window = nullptr;
double flip_called_ms = 0;  // when the frame's last GL call had been issued

void Report(const char* name, const std::vector<double>& ms, const char* what) {
  const stats::Summary s = stats::Summarise(ms);
  std::printf("%-8s mean %7.3f  median %7.3f  p95 %7.3f  min %7.3f  max %7.3f  sd %6.3f  (%s)\n",
              name, s.mean, s.median, s.p95, s.min, s.max, s.sd, what);
}

}  // namespace

// Presentation without pacing: swap at once.
void Flip(int) {
  flip_called_ms = bench::NowMs();
  glfwSwapBuffers(window);
}

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
  const int warmup = 30;
  platform::ChangeToExecutableFolder();

  if (!glfwInit()) {
    std::fprintf(stderr, "frame_bench: no display\n");
    return 1;
  }
  glfwWindowHint(GLFW_RED_BITS, 8);
  glfwWindowHint(GLFW_GREEN_BITS, 8);
  glfwWindowHint(GLFW_BLUE_BITS, 8);
  glfwWindowHint(GLFW_ALPHA_BITS, 8);
  glfwWindowHint(GLFW_DEPTH_BITS, 24);
  glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  window = glfwCreateWindow(WINW, WINH, "cubefield2 frame bench", nullptr, nullptr);
  if (!window) {
    std::fprintf(stderr, "frame_bench: no window\n");
    return 1;
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(0);
  glewInit();

  // The module body's set-up.
  list1 = new TList;
  light = Test2::Create();
  Init();

  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  std::printf("renderer %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  std::printf("viewport %dx%d  boxes %zu  frames %d (after %d of warm-up)\n", viewport[2],
              viewport[3], list1->Count(), frames, warmup);

  std::vector<double> frame_ms, draw_ms, swap_ms;
  double last = 0;
  for (int i = 0; i < warmup + frames; ++i) {
    glfwPollEvents();  // the loop's KeyDown handles the pending events each frame
    const double start = bench::NowMs();
    Display();
    const double end = bench::NowMs();
    if (i >= warmup) {
      frame_ms.push_back(end - last);
      draw_ms.push_back(flip_called_ms - start);
      swap_ms.push_back(end - flip_called_ms);
    }
    last = end;
  }
  const GLenum error = glGetError();

  Report("frame", frame_ms, "swap to swap");
  Report("draw", draw_ms, "Display up to Flip: the GL calls issued");
  Report("swap", swap_ms, "the swap: the driver finishes and presents");
  std::printf("gl_error 0x%x\n", error);

  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}
