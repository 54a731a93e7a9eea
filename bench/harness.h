// What the benchmark harnesses share: their own clock, and the summary
// statistics of a series of timings (stats::Summarise).
#pragma once

#include "tests/support/stats.h"

namespace bench {

// Milliseconds on the monotonic clock, with sub-millisecond resolution; the
// same clock in every process, so a parent and its child can compare readings.
double NowMs();

}  // namespace bench
