// The benchmark harnesses' clock.
#include "bench/harness.h"

#include <time.h>

namespace bench {

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

}  // namespace bench
