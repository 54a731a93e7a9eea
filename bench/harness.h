// What the benchmark harnesses share: their own clock and summary statistics
// of a series of timings.
#pragma once

#include <cstddef>
#include <vector>

namespace bench {

// Milliseconds on the monotonic clock, with sub-millisecond resolution; the
// same clock in every process, so a parent and its child can compare readings.
double NowMs();

struct Summary {
  std::size_t count = 0;
  double mean = 0, sd = 0, min = 0, median = 0, p95 = 0, p99 = 0, max = 0;
};
Summary Summarise(std::vector<double> values);

}  // namespace bench
