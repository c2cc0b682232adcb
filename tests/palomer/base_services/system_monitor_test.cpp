#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "base_services/system_monitor.h"
#include "support/descriptors_taken.h"
#include "support/threads.h"

namespace palomer {
namespace {

TEST(CpuLoad, Formula) {
  const struct {
    double idle, time;
    int cpus;
    int load;
  } cases[] = {
      {15e6, 10e6, 2, 25},  // two processors idle 1.5 of 2 processor-seconds
      {0, 10e6, 4, 100},
      {40e6, 10e6, 4, 0},
      {45e6, 10e6, 4, 0},     // counters that run ahead never give a negative load
      {9.99e6, 10e6, 1, 0},   // 0.1 % truncates to 0
      {5e6, 10e6, 1, 50},
      {5e6, 0, 1, 0},         // no time passed
      {5e6, 10e6, 0, 0},      // no processors
  };
  for (const auto& c : cases) EXPECT_EQ(ComputeCpuLoad(c.idle, c.time, c.cpus), c.load) << c.idle << "/" << c.time;
}

struct Seen {
  std::atomic<int> reports{0};
  std::atomic<int> last_load{-1};
  std::atomic<int> last_memory{-1};
};

void OnLoad(void* user, const SystemLoadInfo* info) {
  auto* s = static_cast<Seen*>(user);
  s->last_load = info->cpu_load;
  s->last_memory = info->free_memory_mb;
  ++s->reports;
}

TEST(SystemMonitor, ReportsAboutOnceASecondAndStopsPromptly) {
  Seen seen;
  SystemMonitor m;
  EXPECT_EQ(m.SetCallback(&seen, &OnLoad), 0);
  EXPECT_EQ(m.Start(), 0);
  EXPECT_EQ(m.Start(), 0);  // a second start changes nothing
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (seen.reports < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GE(seen.reports, 2);
  EXPECT_GE(seen.last_load, 0);
  EXPECT_LE(seen.last_load, 100);
  EXPECT_GT(seen.last_memory, 0);
  m.Stop();  // wakes the one-second wait
  const int after = seen.reports;
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(seen.reports, after);
}

// Waits up to 20 s for `done`.
template <class Done>
bool WaitFor(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return done();
}

// The status line's clock goes with the reports: they go on, with their
// figures, once every descriptor of the process is taken.
TEST(SystemMonitor, ReportsGoOnWithEveryDescriptorTaken) {
  Seen seen;
  SystemMonitor m;
  m.SetCallback(&seen, &OnLoad);
  ASSERT_EQ(m.Start(), 0);
  ASSERT_TRUE(WaitFor([&] { return seen.reports >= 1; }));
  const int before = seen.reports;
  seen.last_memory = -1;
  palomer::test::DescriptorsTaken taken;
  ASSERT_TRUE(taken.taken());
  EXPECT_TRUE(WaitFor([&] { return seen.reports >= before + 2 && seen.last_memory > 0; }))
      << "the figures stopped at the open-file limit";
  EXPECT_GE(seen.last_load, 0);
  EXPECT_LE(seen.last_load, 100);
  taken.GiveBack();
  m.Stop();
}

TEST(SystemMonitor, PausedMonitorDoesNotReport) {
  Seen seen;
  SystemMonitor m;
  m.SetCallback(&seen, &OnLoad);
  m.Pause();
  m.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(seen.reports, 0);
  m.Stop();  // stopping a paused monitor does not hang
}

std::atomic<int> g_calls_without_user{0};
void CountCall(void*, const SystemLoadInfo*) { ++g_calls_without_user; }

// With no user pointer the thread takes the counters, measures once and
// ends by itself, without calling back; Stop then only joins it.
TEST(SystemMonitor, WithoutUserPointerTheThreadEndsAtItsFirstReport) {
  const int before = palomer::test::ThreadCount();
  ASSERT_GT(before, 0);
  SystemMonitor m;
  m.SetCallback(nullptr, &CountCall);
  ASSERT_EQ(m.Start(), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (palomer::test::ThreadCount() != before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(palomer::test::ThreadCount(), before) << "the monitor's thread still runs";
  EXPECT_EQ(g_calls_without_user, 0);
  m.Stop();
}

}  // namespace
}  // namespace palomer
