// The pacing as presented: the module body's start-up on the real display
// (Graphics at 800 x 600, 60 Hz, its rate measurement included), then the
// program's loop for a fixed time, with the time of each Flip's return. Prints
// the frame intervals' mean, spread and worst, and the frames presented in the
// time against the frames due at 60 Hz.
//   pacing_bench [scene|empty] [SECONDS]
// scene (default): the real Display; empty: a clear and Flip(-1) per frame.
#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/harness.h"
#include "platform/display_internal.h"
#include "platform/program_internal.h"
#include "scene/cubefield2.h"

int main(int argc, char** argv) {
  const bool scene = !(argc > 1 && std::strcmp(argv[1], "empty") == 0);
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  platform::ChangeToExecutableFolder();

  list1 = new TList;
  light = Test2::Create();
  SetGraphicsDriver(GLGraphicsDriver(), GRAPHICS_BACKBUFFER | GRAPHICS_DEPTHBUFFER);
  Graphics(WINW, WINH, 32, 60, 0);
  glewInit();
  Init();

  // Each entry: when a frame's Flip returned (Flip is Display's last step).
  std::vector<double> presented;
  presented.reserve(static_cast<std::size_t>(seconds * 120) + 16);
  const double window_ms = seconds * 1000.0;
  while (!KeyDown(KEY_ESCAPE)) {
    if (scene) {
      Display();
    } else {
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      Flip(-1);
    }
    presented.push_back(bench::NowMs());
    if (presented.back() - presented.front() >= window_ms) break;
  }

  // The frames presented in the `seconds` from the first one, and their intervals.
  std::size_t frames = 0;
  while (frames < presented.size() && presented[frames] - presented.front() < window_ms) ++frames;
  std::vector<double> gaps;
  std::size_t late = 0, early = 0;
  for (std::size_t i = 1; i < frames; ++i) {
    const double gap = presented[i] - presented[i - 1];
    gaps.push_back(gap);
    late += gap > 18.5;  // beyond the 16 / 17 ms steps of a 60 Hz grid of whole ms
    early += gap < 15.0;
  }
  const stats::Summary s = stats::Summarise(gaps);
  std::printf("pacing %s  frame %s\n", platform::CurrentGraphics().vsync ? "vsync" : "clock",
              scene ? "scene" : "empty");
  std::printf("presented %zu due %.0f in %.1f s\n", frames, seconds * 60, seconds);
  std::printf("interval_ms mean %.3f  sd %.3f  min %.3f  median %.3f  p95 %.3f  max %.3f\n", s.mean,
              s.sd, s.min, s.median, s.p95, s.max);
  std::printf("late %zu early %zu (intervals above 18.5 ms, below 15 ms)\n", late, early);
  std::fflush(stdout);
  EndProgram();
}
