// Frame pacing: the vertical-sync probe, the millisecond-clock schedule, and
// the monotonic clock and sleep that feed them.
#include "platform/pacing_internal.h"

#include <cerrno>
#include <ctime>

namespace platform {

RateProbe::RateProbe(int hertz) : period_ms_(1000 / hertz) {}

bool RateProbe::Add(std::int64_t swap_ms) {
  const std::int64_t off = swap_ms - period_ms_;
  run_ = (off >= -1 && off <= 1) ? run_ + 1 : 0;
  return kept();
}

FrameSchedule::FrameSchedule(int hertz, std::int64_t start_ms)
    : hertz_(hertz), start_ms_(start_ms) {}

std::optional<std::int64_t> FrameSchedule::Next(std::int64_t now_ms) {
  count_ += 1000;
  const std::int64_t due = start_ms_ + count_ / hertz_;
  const std::int64_t wait = due - now_ms;
  if (wait > 0 && wait < 1000) return due;
  // Late (or absurdly early): restart the count from now, so the lost time is not made up.
  count_ = (now_ms - start_ms_) * hertz_;
  return std::nullopt;
}

void AwaitFrame(FrameSchedule& schedule, PacingClock& clock) {
  const std::optional<std::int64_t> due_ms = schedule.Next(clock.MilliSecs());
  if (!due_ms) return;
  // The start and every reading are truncated milliseconds; the start is taken
  // to lie at the exact beginning of its millisecond, so the frame is due at
  // the instant start_ms + count / hertz ms on the same monotonic clock.
  clock.SleepUntil(StartOfMillisecond(*due_ms));
}

timespec StartOfMillisecond(std::int64_t ms) {
  return timespec{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
}

namespace {

class Monotonic final : public PacingClock {
 public:
  std::int64_t MilliSecs() override { return platform::MilliSecs(); }
  void SleepUntil(const timespec& instant) override { platform::SleepUntil(instant); }
};

}  // namespace

PacingClock& MonotonicClock() {
  static Monotonic clock;
  return clock;
}

std::int64_t MilliSecs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SleepUntil(const timespec& instant) {
  // A signal cuts the sleep short; the deadline stays, so sleep on to it.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &instant, nullptr) == EINTR) {
  }
}

}  // namespace platform
