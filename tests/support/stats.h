// Summary statistics of a series of timings, for the benchmarks and the
// display probe: the standard deviation is the population's, and a percentile
// p is the value at index n * p / 100 of the sorted series.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace stats {

struct Summary {
  std::size_t count = 0;
  double sum = 0, mean = 0, sd = 0, min = 0, median = 0, p95 = 0, p99 = 0, max = 0;
};

// All zero for an empty series.
inline Summary Summarise(std::vector<double> values) {
  Summary s;
  s.count = values.size();
  if (values.empty()) return s;
  for (double v : values) s.sum += v;
  s.mean = s.sum / values.size();
  for (double v : values) s.sd += (v - s.mean) * (v - s.mean);
  s.sd = std::sqrt(s.sd / values.size());
  std::sort(values.begin(), values.end());
  s.min = values.front();
  s.max = values.back();
  s.median = values[values.size() / 2];
  s.p95 = values[values.size() * 95 / 100];
  s.p99 = values[values.size() * 99 / 100];
  return s;
}

}  // namespace stats
