// The vertical-sync probe and the millisecond-clock schedule, walked frame by
// frame with made-up clock readings; and the real clock and sleep.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <vector>

#include <pthread.h>

#include "platform/pacing_internal.h"

namespace platform {
namespace {

constexpr std::int64_t kStart = 5000;

// Calls Next at each `now` (relative to the start) and gives when each frame
// is presented: the call time plus the wait the schedule asked for.
std::vector<std::int64_t> Presented(FrameSchedule& s, const std::vector<std::int64_t>& calls) {
  std::vector<std::int64_t> out;
  for (std::int64_t now : calls) out.push_back(now + s.Next(kStart + now));
  return out;
}

TEST(FrameSchedule, OnTimeFramesAreDueOnTheWholeMillisecondGrid) {
  FrameSchedule s(60, kStart);
  std::vector<std::int64_t> due;
  std::int64_t now = 0;
  for (int frame = 0; frame < 8; ++frame) {
    now += s.Next(kStart + now);  // the frame takes no time: next call at once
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
  EXPECT_EQ(s.Next(kStart + 200), 0);
  // The next frames are due 16, 33, 50 ms after the late call.
  EXPECT_EQ(Presented(s, {200, 216, 233}), (std::vector<std::int64_t>{216, 233, 250}));
}

TEST(FrameSchedule, WaitOfZeroOrOfASecondRestartsTheCount) {
  // A call exactly on time gets no wait, and the grid restarts from it: the
  // next frame is due 16 ms later (32), not on the old grid (33).
  FrameSchedule exact(60, kStart);
  EXPECT_EQ(exact.Next(kStart + 16), 0);
  EXPECT_EQ(exact.Next(kStart + 16), 16);

  struct Case {
    std::int64_t now;  // relative to the start, at 1 Hz: the first frame is due at 1000
    std::int64_t wait;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 999}, Case{999, 1}, Case{1000, 0}, Case{1500, 0}}) {
    FrameSchedule s(1, kStart);
    EXPECT_EQ(s.Next(kStart + c.now), c.wait) << "first call at " << c.now;
  }
  // After the 1000 ms wait was refused the count is back at 0: the same again.
  FrameSchedule s(1, kStart);
  EXPECT_EQ(s.Next(kStart), 0);
  EXPECT_EQ(s.Next(kStart), 0);
  EXPECT_EQ(s.Next(kStart + 1), 999);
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

void OnAlarm(int) {}

TEST(Clock, SleepLastsAtLeastItsTimeThroughSignals) {
  // A signal arriving mid-sleep must not cut the sleep short.
  struct sigaction sa = {};
  sa.sa_handler = OnAlarm;  // no SA_RESTART: nanosleep returns EINTR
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
  const std::int64_t before = MilliSecs();
  SleepMs(80);
  const std::int64_t slept = MilliSecs() - before;
  pthread_join(poker, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_GE(slept, 80);
  EXPECT_GE(MilliSecs(), before);
}

}  // namespace
}  // namespace platform
