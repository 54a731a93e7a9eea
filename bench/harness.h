// What the benchmark harnesses share: their own clock, summary statistics of a
// series of timings, and the working directory beside their textures.
#pragma once

#include <cstddef>
#include <vector>

namespace bench {

// Milliseconds on the monotonic clock, with sub-millisecond resolution; the
// same clock in every process, so a parent and its child can compare readings.
double NowMs();

struct Summary {
  std::size_t count = 0;
  double mean = 0, sd = 0, min = 0, median = 0, p95 = 0, max = 0;
};
Summary Summarise(std::vector<double> values);

// The folder that holds the executable becomes the working directory, as the
// program's own entry does, so that "texture.png" and "texture2.png" are found.
void ChangeToExecutableFolder();

}  // namespace bench
