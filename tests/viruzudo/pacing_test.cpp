// The channel player's pacing rules, case by case, and the periodic timer
// that paces file players.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "viruzudo/media_timer.h"
#include "viruzudo/pacing.h"

namespace viruzudo {
namespace {

// Both timestamps are 0 here, so the expected sleep follows from the count alone. It falls in
// steps from 100 ms for an empty queue to 5 ms from 30 units up, and pairs such as 14 and 15 or 29
// and 30 pin both sides of a step.
TEST(Pacing, QueueDepthTargetFive) {
  const std::pair<int, int> cases[] = {{0, 100},  {1, 60},  {2, 60}, {3, 40}, {4, 35}, {5, 33}, {6, 30},
                                       {7, 25},   {8, 20},  {14, 20}, {15, 15}, {19, 15}, {20, 10}, {29, 10},
                                       {30, 5},   {300, 5}};
  for (const auto& [count, ms] : cases) EXPECT_EQ(QueueDepthSleepMs(count, 5, 0, 0), ms) << count;
}

TEST(Pacing, QueueDepthTargetFifteen) {
  const uint64_t t0 = 1000000, t1 = t0 + 40000;  // 40 ms frames: e = 1, g = 15
  // The sleep does not fall steadily with depth: 25 units give 25 ms, 45 give 38 ms again and 65
  // give 25 ms, so one descending table cannot replace the rule.
  const std::pair<int, int> cases[] = {{15, 40}, {0, 90}, {-5 + 15, 48}, {18, 38}, {25, 25}, {45, 38},
                                       {65, 25}, {75, 20}, {115, 5}, {200, 5}};
  for (const auto& [count, ms] : cases) EXPECT_EQ(QueueDepthSleepMs(count, 15, t0, t1), ms) << count;
  // A frame time of 0 counts as 33 ms.
  EXPECT_EQ(QueueDepthSleepMs(15, 15, t0, t0), 33);
  // 200 ms frames: e = 6, g = 15 * 33 / 200 = 2.
  EXPECT_EQ(QueueDepthSleepMs(2, 15, t0, t0 + 200000), 200);
  // With 200 ms frames an empty queue sleeps just the frame time, whereas with 40 ms frames it
  // sleeps 90 ms.
  EXPECT_EQ(QueueDepthSleepMs(0, 15, t0, t0 + 200000), 200);
  EXPECT_EQ(QueueDepthSleepMs(42, 15, t0, t0 + 200000), 200 - 15 * 6);
}

TEST(Pacing, FrameDeltaAndRate) {
  EXPECT_EQ(FrameDeltaUs(0, 40000), 0);
  EXPECT_EQ(FrameDeltaUs(1000000, 1040000), 40000);
  EXPECT_EQ(FrameDeltaUs(1040000, 1000000), 1000000) << "negative";
  EXPECT_EQ(FrameDeltaUs(1000000, 2600000), 1000000) << "above 1.5 s";
  // The low 32 bits go from 0xFFFFFFF0 to 39984, and their difference modulo 2^32 is still 40000.
  EXPECT_EQ(FrameDeltaUs(0xFFFFFFF0ULL, 0x100000000ULL + 40000 - 16), 40000) << "low words wrap";
  // The speed acts as a power of two: -1 doubles 40000 to 80000 and 2 quarters it to 10000.
  // Pausing leaves the delta unscaled.
  EXPECT_EQ(ScaledDeltaUs(40000, -1, false), 80000);
  EXPECT_EQ(ScaledDeltaUs(40000, 2, false), 10000);
  EXPECT_EQ(ScaledDeltaUs(40000, 2, true), 40000) << "paused";
}

TEST(Pacing, AudioComparisonAndReferenceTick) {
  const uint64_t v = 10000000;
  // A verdict needs both audio positions on the same side of the picture and far enough away: 100
  // ms counts, 50 ms does not.
  EXPECT_EQ(CompareWithAudio(v, v + 100000, v + 100000), AudioVerdict::kVideoLate);
  EXPECT_EQ(CompareWithAudio(v, v - 100000, v - 100000), AudioVerdict::kVideoEarly);
  EXPECT_EQ(CompareWithAudio(v, v - 100000, v + 10000), AudioVerdict::kNone) << "ahead of one position only";
  EXPECT_EQ(CompareWithAudio(v, v - 50000, v - 50000), AudioVerdict::kNone);
  // Values near zero do not follow the slope: 2 and -1 give 6, 1 and -5 give -1, and 0 has its own
  // result that depends on the flag.
  const std::pair<int, int> cases[] = {{40, 0}, {28, 0}, {26, 1}, {20, 2}, {15, 3}, {12, 4},
                                       {5, 5},  {2, 6},  {-1, 6}, {1, -1}, {-5, -1}};
  for (const auto& [m, k] : cases) EXPECT_EQ(ReferenceTickOffsetMs(m, false), k) << m;
  EXPECT_EQ(ReferenceTickOffsetMs(0, false), 9);
  EXPECT_EQ(ReferenceTickOffsetMs(0, true), 7);
}

// A timer held from its own callback ticks no more (a second timer of the
// same period keeps time meanwhile) until it is released from elsewhere.
TEST(MediaTimer, HeldFromItsCallbackRestsUntilReleased) {
  struct Ticks {
    MediaTimer* timer = nullptr;
    std::atomic<int> count{0};
    int hold_at = 0;  // 0: never held
  };
  auto tick = [](void* user) {
    auto* t = static_cast<Ticks*>(user);
    // The count is raised first, so a hold_at of 0 never matches. Testing for equality holds the
    // timer once, and ticks 4 to 6 after the release pass freely.
    if (++t->count == t->hold_at) t->timer->Hold();
  };
  auto wait_for = [](auto done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  };
  MediaTimer held_timer, clock;
  Ticks held, clock_ticks;
  held.timer = &held_timer;
  held.hold_at = 3;
  ASSERT_EQ(held_timer.Set(5, tick, &held), 0);
  ASSERT_TRUE(wait_for([&] { return held.count >= 3; }));
  // Started only after the third tick, so its ten ticks of 5 ms span a time in which an unheld
  // timer would have ticked too.
  ASSERT_EQ(clock.Set(5, tick, &clock_ticks), 0);
  ASSERT_TRUE(wait_for([&] { return clock_ticks.count >= 10; }));
  EXPECT_EQ(held.count, 3) << "ticked while held";
  // A held timer still counts as running; only the Kill below ends that.
  EXPECT_TRUE(held_timer.Running());
  held_timer.Release();
  EXPECT_TRUE(wait_for([&] { return held.count >= 6; }));
  held_timer.Kill();
  EXPECT_FALSE(held_timer.Running());
}

}  // namespace
}  // namespace viruzudo
