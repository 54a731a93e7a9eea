// Display probe: opens the display as the demo does, prints what it finds one
// fact a line, then presents empty frames until Escape is held. At the end
// (Escape, a signal, an error) it prints whether the display was closed and
// the frame statistics. Lines: "graphics_ms N", "viewport X Y W H",
// "depth_bits N", "doublebuffer 0|1", "mode WxH@R", "pacing vsync|clock",
// "cwd PATH", "ready", then "frames N ms T mean M sd S min A max B p99 P
// off_grid K" (intervals in ms; K of them outside 15 to 18.5 ms) and
// "ended display_open 0|1".
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/display_internal.h"
#include "platform/platform.h"
#include "platform/program_internal.h"
#include "tests/support/stats.h"

namespace {

using Clock = std::chrono::steady_clock;
std::vector<Clock::time_point> presented;

void Report() {
  const std::size_t n = presented.size();
  std::vector<double> gaps;
  for (std::size_t i = 1; i < n; ++i)
    gaps.push_back(std::chrono::duration<double, std::milli>(presented[i] - presented[i - 1]).count());
  const stats::Summary s = stats::Summarise(gaps);
  std::size_t off = 0;  // intervals away from the 16 / 17 ms that a 60 Hz grid of whole ms gives
  for (double g : gaps) off += (g < 15.0 || g > 18.5);
  std::printf("frames %zu ms %.1f mean %.3f sd %.3f min %.3f max %.3f p99 %.3f off_grid %zu\n", n,
              s.sum, s.mean, s.sd, s.min, s.max, s.p99, off);
  std::printf("ended display_open %d\n", platform::CurrentGraphics().window ? 1 : 0);
  std::fflush(stdout);
}

}  // namespace

void cubefield2() {
  platform::AtEnd(Report);  // registered first, so it runs after EndGraphics
  const auto start = Clock::now();
  SetGraphicsDriver(GLGraphicsDriver(), GRAPHICS_BACKBUFFER | GRAPHICS_DEPTHBUFFER);
  Graphics(800, 600, 32, 60, 0);
  std::printf("graphics_ms %lld\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         Clock::now() - start).count()));

  GLint viewport[4], depth_bits = 0;
  GLboolean doublebuffer = GL_FALSE;
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
  glGetBooleanv(GL_DOUBLEBUFFER, &doublebuffer);
  const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
  char cwd[PATH_MAX] = "";
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
  std::printf("viewport %d %d %d %d\n", viewport[0], viewport[1], viewport[2], viewport[3]);
  std::printf("depth_bits %d\ndoublebuffer %d\n", depth_bits, doublebuffer ? 1 : 0);
  std::printf("mode %dx%d@%d\n", mode->width, mode->height, mode->refreshRate);
  std::printf("pacing %s\n", platform::CurrentGraphics().vsync ? "vsync" : "clock");
  std::printf("cwd %s\nready\n", cwd);
  std::fflush(stdout);

  glClearColor(0.2f, 0.3f, 0.5f, 1.0f);
  while (!KeyDown(KEY_ESCAPE)) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Flip(-1);
    presented.push_back(Clock::now());
  }
  EndProgram();
}
