// Display's own CPU cost: the scene and the models on the recording GL library
// with recording off, so that each GL call costs only a call and a test; the
// presentation and the textures stood in for. Times a whole frame (with the
// cost per box as a counter) and the sphere's immediate-mode stream alone.
#include <benchmark/benchmark.h>

#include "scene/cubefield2.h"
#include "tests/glrecord/glrecord.h"

namespace {

// The module body's set-up, once: the list, the sphere, then Init.
void SetUpScene() {
  static bool done = false;
  if (done) return;
  glrecord::SetRecording(false);
  list1 = new TList;
  light = Test2::Create();
  Init();
  done = true;
}

// Seconds per box of the benchmark's time, shown in ns.
benchmark::Counter PerBox(const benchmark::State& state) {
  return benchmark::Counter(static_cast<double>(state.iterations()) * list1->Count(),
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One whole frame: clear, orbit, light, sphere, 814 boxes, Flip (a no-op here).
void BM_Display(benchmark::State& state) {
  SetUpScene();
  for (auto _ : state) Display();
  state.counters["boxes"] = static_cast<double>(list1->Count());
  state.counters["per_box"] = PerBox(state);
}
BENCHMARK(BM_Display);

// The sphere's 120 triangles in immediate mode: 360 vertices, three calls each.
void BM_SphereGeometry(benchmark::State& state) {
  SetUpScene();
  for (auto _ : state) Test2::Geometry();
  state.counters["gl_calls"] = 2 + 5 + 360 * 3;
}
BENCHMARK(BM_SphereGeometry);

}  // namespace

BENCHMARK_MAIN();
