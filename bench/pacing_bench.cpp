// The pacing as presented: the module body's start-up on the real display
// (Graphics at 800 x 600, 60 Hz, its rate measurement included), then the
// program's loop for a fixed time, with the time of each Flip's return. Prints
// the frame intervals' mean, spread, p99 and worst beside the same for the
// schedule's own 16 / 17 ms steps (frames never late), the ratio of the two
// standard deviations, and the frames presented in the time against the
// frames due at 60 Hz.
//   pacing_bench [scene|empty] [SECONDS]
// scene (default): the real Display; empty: a clear and Flip(-1) per frame.
#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/harness.h"
#include "platform/display_internal.h"
#include "platform/pacing_internal.h"
#include "platform/program_internal.h"
#include "scene/cubefield2.h"

namespace {

constexpr int kHertz = 60;

// The intervals the schedule itself gives `count` frames that each reach it at
// once after the previous one was due.
std::vector<double> IdealGaps(std::size_t count) {
  platform::FrameSchedule schedule(kHertz, 0);
  std::vector<double> gaps;
  std::int64_t now = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t due = *schedule.Next(now);
    gaps.push_back(static_cast<double>(due - now));
    now = due;
  }
  return gaps;
}

void PrintIntervals(const char* name, const stats::Summary& s) {
  std::printf("%s mean %.3f  sd %.3f  min %.3f  median %.3f  p95 %.3f  p99 %.3f  max %.3f\n", name,
              s.mean, s.sd, s.min, s.median, s.p95, s.p99, s.max);
}

}  // namespace

int main(int argc, char** argv) {
  const bool scene = !(argc > 1 && std::strcmp(argv[1], "empty") == 0);
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  platform::ChangeToExecutableFolder();

  list1 = new TList;
  light = Test2::Create();
  SetGraphicsDriver(GLGraphicsDriver(), GRAPHICS_BACKBUFFER | GRAPHICS_DEPTHBUFFER);
  Graphics(WINW, WINH, 32, kHertz, 0);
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
  const stats::Summary ideal = stats::Summarise(IdealGaps(gaps.size()));
  std::printf("pacing %s  frame %s\n", platform::CurrentGraphics().vsync ? "vsync" : "clock",
              scene ? "scene" : "empty");
  std::printf("presented %zu due %.0f in %.1f s\n", frames, seconds * kHertz, seconds);
  PrintIntervals("interval_ms", s);
  PrintIntervals("ideal_ms", ideal);
  std::printf("sd_ratio %.3f (intervals' standard deviation over the schedule's own)\n",
              s.sd / ideal.sd);
  std::printf("late %zu early %zu (intervals above 18.5 ms, below 15 ms)\n", late, early);
  std::fflush(stdout);
  EndProgram();
}
