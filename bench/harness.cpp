// Clock, statistics and working directory for the benchmark harnesses.
#include "bench/harness.h"

#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace bench {

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

Summary Summarise(std::vector<double> values) {
  Summary s;
  s.count = values.size();
  // An empty series leaves here with every field zero, because front(), back() and the index
  // arithmetic below need at least one value.
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  for (double v : values) s.mean += v;
  s.mean /= values.size();
  for (double v : values) s.sd += (v - s.mean) * (v - s.mean);
  s.sd = std::sqrt(s.sd / values.size());
  s.min = values.front();
  s.max = values.back();
  // With an even count this is the upper of the two middle values: 10 timings give values[5], the
  // sixth smallest, and p95 takes index 950 / 100 = 9.
  s.median = values[values.size() / 2];
  s.p95 = values[std::min(values.size() - 1, values.size() * 95 / 100)];
  return s;
}

void ChangeToExecutableFolder() {
  char path[PATH_MAX];
  // readlink writes no terminator, so one byte is held back for it.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return;
  path[n] = '\0';
  if (char* slash = std::strrchr(path, '/')) *slash = '\0';
  [[maybe_unused]] const int entered = chdir(path);
}

}  // namespace bench
