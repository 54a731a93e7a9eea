// Clock and statistics for the benchmark harnesses.
#include "bench/harness.h"

#include <time.h>

#include <algorithm>
#include <cmath>

namespace bench {

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

Summary Summarise(std::vector<double> values) {
  Summary s;
  s.count = values.size();
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  for (double v : values) s.mean += v;
  s.mean /= values.size();
  for (double v : values) s.sd += (v - s.mean) * (v - s.mean);
  s.sd = std::sqrt(s.sd / values.size());
  s.min = values.front();
  s.max = values.back();
  s.median = values[values.size() / 2];
  auto percentile = [&](std::size_t p) {
    return values[std::min(values.size() - 1, values.size() * p / 100)];
  };
  s.p95 = percentile(95);
  s.p99 = percentile(99);
  return s;
}

}  // namespace bench
