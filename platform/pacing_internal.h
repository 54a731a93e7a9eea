// Inside the platform: frame pacing as arithmetic over clock readings, and a
// clock that can be made up, so that tests walk it frame by frame without
// waiting. flip.cpp and display.cpp feed them the real monotonic clock.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace platform {

// Decides, from timed swaps with vertical sync, whether the display keeps
// `hertz`: three swaps in a row that each take 1000 / hertz ms (whole
// milliseconds) give or take 1. A swap outside that window starts the count again.
class RateProbe {
 public:
  explicit RateProbe(int hertz);
  bool Add(std::int64_t swap_ms);  // true once three in a row have kept the rate
  bool kept() const { return run_ >= 3; }
 private:
  std::int64_t period_ms_;
  int run_ = 0;
};

// The millisecond-clock schedule. A count of thousandths starts at 0 and the
// schedule at `start_ms`; each frame adds 1000 to the count and is due
// count / hertz ms (whole) after the start. A wait of more than 0 and less
// than 1000 ms is slept; otherwise the count restarts from the elapsed time,
// so a late frame is not made up by shorter ones.
class FrameSchedule {
 public:
  FrameSchedule(int hertz, std::int64_t start_ms);
  // The millisecond at which the frame presented at `now_ms` is due, when that
  // is a wait to sleep; nothing when the frame goes at once.
  std::optional<std::int64_t> Next(std::int64_t now_ms);
 private:
  int hertz_;
  std::int64_t start_ms_;
  std::int64_t count_ = 0;
};

// The monotonic clock as frame pacing uses it: read in whole milliseconds
// (truncated), slept on to an absolute instant.
class PacingClock {
 public:
  virtual std::int64_t MilliSecs() = 0;
  virtual void SleepUntil(const timespec& instant) = 0;
 protected:
  ~PacingClock() = default;
};

// The real one: MilliSecs and SleepUntil below.
PacingClock& MonotonicClock();

// Before presenting the next frame of `schedule`: reads `clock` and, when the
// frame is due later, sleeps until the instant it is due.
void AwaitFrame(FrameSchedule& schedule, PacingClock& clock);

// The monotonic clock in whole milliseconds, the instant at which one of its
// milliseconds begins, and a sleep until an instant on it (absolute).
std::int64_t MilliSecs();
timespec StartOfMillisecond(std::int64_t ms);
void SleepUntil(const timespec& instant);

}  // namespace platform
