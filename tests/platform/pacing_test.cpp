// The vertical-sync probe and the millisecond-clock schedule, walked frame by
// frame with made-up clock readings; the sleep to each frame's due instant on
// a made-up clock; and the real clock and sleep.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <vector>

#include <pthread.h>

#include "platform/pacing_internal.h"

namespace platform {
namespace {

constexpr std::int64_t kStart = 5000;

// The wait the schedule asks for at `now` (relative to the start): until the
// frame's due millisecond, or none.
std::int64_t Wait(FrameSchedule& s, std::int64_t now) {
  const std::optional<std::int64_t> due = s.Next(kStart + now);
  return due ? *due - (kStart + now) : 0;
}

// Calls Next at each `now` (relative to the start) and gives when each frame
// is presented: the call time plus the wait the schedule asked for.
std::vector<std::int64_t> Presented(FrameSchedule& s, const std::vector<std::int64_t>& calls) {
  std::vector<std::int64_t> out;
  for (std::int64_t now : calls) out.push_back(now + Wait(s, now));
  return out;
}

TEST(FrameSchedule, OnTimeFramesAreDueOnTheWholeMillisecondGrid) {
  FrameSchedule s(60, kStart);
  std::vector<std::int64_t> due;
  std::int64_t now = 0;
  for (int frame = 0; frame < 8; ++frame) {
    now += Wait(s, now);  // the frame takes no time: next call at once
    due.push_back(now);
  }
  EXPECT_EQ(due, (std::vector<std::int64_t>{16, 33, 50, 66, 83, 100, 116, 133}));

  // Frames that take some time still land on the same grid.
  FrameSchedule busy(60, kStart);
  EXPECT_EQ(Presented(busy, {0, 16 + 7, 33 + 12, 50 + 1}), (std::vector<std::int64_t>{16, 33, 50, 66}));
}

TEST(FrameSchedule, LateFrameIsNotMadeUp) {
  FrameSchedule s(60, kStart);
  EXPECT_EQ(Presented(s, {0, 16}), (std::vector<std::int64_t>{16, 33}));
  // Frame three, due at 50, reaches the schedule at 200: no wait, the count restarts.
  EXPECT_EQ(s.Next(kStart + 200), std::nullopt);
  // The next frames are due 16, 33, 50 ms after the late call.
  EXPECT_EQ(Presented(s, {200, 216, 233}), (std::vector<std::int64_t>{216, 233, 250}));
}

TEST(FrameSchedule, WaitOfZeroOrOfASecondRestartsTheCount) {
  // A call exactly on time gets no wait, and the grid restarts from it: the
  // next frame is due 16 ms later (32), not on the old grid (33).
  FrameSchedule exact(60, kStart);
  EXPECT_EQ(exact.Next(kStart + 16), std::nullopt);
  EXPECT_EQ(exact.Next(kStart + 16), kStart + 32);

  struct Case {
    std::int64_t now;  // relative to the start, at 1 Hz: the first frame is due at 1000
    std::int64_t wait;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 999}, Case{999, 1}, Case{1000, 0}, Case{1500, 0}}) {
    FrameSchedule s(1, kStart);
    EXPECT_EQ(Wait(s, c.now), c.wait) << "first call at " << c.now;
  }
  // After the 1000 ms wait was refused the count is back at 0: the same again.
  FrameSchedule s(1, kStart);
  EXPECT_EQ(Wait(s, 0), 0);
  EXPECT_EQ(Wait(s, 0), 0);
  EXPECT_EQ(Wait(s, 1), 999);
}

TEST(RateProbe, ThreeSwapsInARowWithinOneMillisecondOfThePeriod) {
  struct Case {
    std::int64_t third;
    bool kept;
  };
  for (const Case& c : {Case{15, true}, Case{16, true}, Case{17, true}, Case{14, false},
                        Case{18, false}, Case{0, false}, Case{33, false}}) {
    RateProbe p(60);
    EXPECT_FALSE(p.Add(16));
    EXPECT_FALSE(p.Add(16));
    EXPECT_EQ(p.Add(c.third), c.kept) << "third swap " << c.third;
    EXPECT_EQ(p.kept(), c.kept);
    if (!c.kept) {
      // The count starts again: three more are needed.
      EXPECT_FALSE(p.Add(16));
      EXPECT_FALSE(p.Add(17));
      EXPECT_TRUE(p.Add(15));
    }
  }
  RateProbe p(60);
  EXPECT_FALSE(p.Add(17));
  EXPECT_FALSE(p.Add(18));  // resets
  EXPECT_FALSE(p.Add(16));
  EXPECT_FALSE(p.Add(16));
  EXPECT_TRUE(p.Add(16));
  EXPECT_TRUE(p.Add(16));  // stays kept
}

TEST(RateProbe, PeriodIsWholeMilliseconds) {
  RateProbe p(75);  // 1000 / 75 = 13
  for (int i = 0; i < 2; ++i) p.Add(12);
  EXPECT_TRUE(p.Add(14));
  RateProbe q(75);
  for (int i = 0; i < 2; ++i) q.Add(14);
  EXPECT_FALSE(q.Add(15));
}

constexpr std::int64_t kNsPerMs = 1000000;

std::int64_t Ns(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A monotonic clock in nanoseconds that moves only when told: read in whole
// milliseconds, truncated; a sleep notes the instant asked and wakes on it.
class MadeUpClock final : public PacingClock {
 public:
  explicit MadeUpClock(std::int64_t ns) : ns_(ns) {}
  std::int64_t MilliSecs() override { return ns_ / kNsPerMs; }
  void SleepUntil(const timespec& instant) override {
    asked.push_back(Ns(instant));
    ns_ = std::max(ns_, Ns(instant));
  }
  void Pass(std::int64_t ns) { ns_ += ns; }
  std::int64_t ns() const { return ns_; }
  std::vector<std::int64_t> asked;  // every instant slept to, in ns
 private:
  std::int64_t ns_;
};

// Frames of 7.1, 12.9, 0.4 and 15.99 ms, read 0.7 ms into the start's
// millisecond: each sleep is to the exact start of the frame's due
// millisecond, whatever fraction of a millisecond the readings dropped.
TEST(AwaitFrame, SleepsToTheDueInstant) {
  const std::int64_t start_ms = 5990;  // the due instants cross a second
  MadeUpClock clock(start_ms * kNsPerMs + 700000);
  FrameSchedule s(60, clock.MilliSecs());
  std::vector<std::int64_t> woke;
  for (std::int64_t work : {7100000, 12900000, 400000, 15990000}) {
    clock.Pass(work);
    AwaitFrame(s, clock);
    woke.push_back(clock.ns());
  }
  auto at = [&](std::int64_t ms) { return (start_ms + ms) * kNsPerMs; };
  const std::vector<std::int64_t> due = {at(16), at(33), at(50), at(66)};
  EXPECT_EQ(clock.asked, due);
  EXPECT_EQ(woke, due);
}

TEST(AwaitFrame, NoSleepWhenLateAndTheNextDueFromTheLateReading) {
  const std::int64_t start_ms = 5000;
  auto at = [&](std::int64_t ms) { return (start_ms + ms) * kNsPerMs; };
  MadeUpClock clock(at(0));
  FrameSchedule s(60, clock.MilliSecs());
  // 0.999 ms before its due millisecond the first frame still sleeps, to it.
  clock.Pass(15999000);
  AwaitFrame(s, clock);
  EXPECT_EQ(clock.asked, (std::vector<std::int64_t>{at(16)}));
  // The second, due at 33, read at 33.4 ms, within its millisecond: no sleep.
  clock.Pass(17400000);
  AwaitFrame(s, clock);
  EXPECT_EQ(clock.asked.size(), 1u);
  // The third, read at 200.6 ms: no sleep either ...
  clock.Pass(167200000);
  ASSERT_EQ(clock.ns(), at(200) + 600000);
  AwaitFrame(s, clock);
  EXPECT_EQ(clock.asked.size(), 1u);
  // ... and the ones after it are due 16, 33 and 50 ms after its reading's millisecond.
  for (int frame = 0; frame < 3; ++frame) {
    clock.Pass(2000000);
    AwaitFrame(s, clock);
  }
  EXPECT_EQ(clock.asked, (std::vector<std::int64_t>{at(16), at(216), at(233), at(250)}));
}

void OnAlarm(int) {}

TEST(Clock, SleepLastsUntilItsInstantThroughSignals) {
  // A signal arriving mid-sleep must not cut the sleep short.
  struct sigaction sa = {};
  sa.sa_handler = OnAlarm;  // no SA_RESTART: clock_nanosleep returns EINTR
  struct sigaction old;
  ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
  const pthread_t self = pthread_self();
  pthread_t poker;
  ASSERT_EQ(pthread_create(&poker, nullptr, [](void* target) -> void* {
              for (int i = 0; i < 5; ++i) {
                timespec ts{0, 10 * 1000000L};
                nanosleep(&ts, nullptr);
                pthread_kill(*static_cast<pthread_t*>(target), SIGALRM);
              }
              return nullptr;
            }, const_cast<pthread_t*>(&self)), 0);
  const std::int64_t until = MilliSecs() + 80;
  SleepUntil(StartOfMillisecond(until));
  const std::int64_t woke = MilliSecs();
  pthread_join(poker, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_GE(woke, until);
}

}  // namespace
}  // namespace platform
