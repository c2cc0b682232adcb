#include "devices/reconnect_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace palomer::devices {
namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(ReconnectWorker, RetriesUntilAnAttemptSucceeds) {
  ReconnectWorker worker(10ms);
  std::atomic<int> attempts{0};
  EXPECT_TRUE(worker.Trigger([&] { return ++attempts == 3; }));
  ASSERT_TRUE(WaitFor([&] { return !worker.Running(); }));
  EXPECT_EQ(attempts, 3);
  // A later loss starts a new worker in place of the finished one.
  EXPECT_TRUE(worker.Trigger([&] { return ++attempts > 0; }));
  ASSERT_TRUE(WaitFor([&] { return !worker.Running(); }));
  EXPECT_EQ(attempts, 4);
}

TEST(ReconnectWorker, OneThreadPerChannelAndALossDuringAnAttemptRetries) {
  ReconnectWorker worker(10ms);
  std::atomic<int> attempts{0};
  std::atomic<bool> release{false};
  EXPECT_TRUE(worker.Trigger([&] {
    ++attempts;
    while (!release) std::this_thread::sleep_for(1ms);
    return true;
  }));
  ASSERT_TRUE(WaitFor([&] { return attempts == 1; }));
  // A second loss while the worker runs starts no second thread...
  EXPECT_FALSE(worker.Trigger([] { return true; }));
  release = true;
  // ...but makes the worker try once more after its success.
  ASSERT_TRUE(WaitFor([&] { return !worker.Running(); }));
  EXPECT_EQ(attempts, 2);
}

TEST(ReconnectWorker, StopEndsTheWaitAndJoins) {
  ReconnectWorker worker(1h);
  std::atomic<int> attempts{0};
  EXPECT_TRUE(worker.Trigger([&] { return ++attempts > 0; }));
  const auto start = std::chrono::steady_clock::now();
  worker.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);  // a hang guard: the wait is an hour
  EXPECT_FALSE(worker.Running());
  EXPECT_EQ(attempts, 0);
  // Stopped: losses start nothing until the next stream start arms it.
  EXPECT_FALSE(worker.Trigger([] { return true; }));
  worker.Arm();
  EXPECT_TRUE(worker.Trigger([] { return true; }));
}

TEST(ReconnectWorker, SleepInsideAnAttemptEndsOnStop) {
  ReconnectWorker worker(1ms);
  std::atomic<bool> in_attempt{false};
  std::atomic<bool> slept_full{true};
  worker.Trigger([&] {
    in_attempt = true;
    slept_full = worker.Sleep(1h);
    return false;
  });
  ASSERT_TRUE(WaitFor([&] { return in_attempt.load(); }));
  worker.Stop();
  EXPECT_FALSE(slept_full);
}

// A stop that does not wait: an attempt stuck in the network (here, until
// the test lets it go) is left to end by itself. The stop returns while it
// runs, the attempt's token tells it stopped, and a new stream start runs a
// worker of its own beside it.
TEST(ReconnectWorker, StopWithoutWaitingLeavesAnAttemptUnderWayToEndByItself) {
  ReconnectWorker worker(1ms);
  std::atomic<bool> in_attempt{false};
  std::atomic<bool> release{false};
  std::atomic<int> told_stopped{-1};
  EXPECT_TRUE(worker.Trigger([&](const ReconnectWorker::Token& token) {
    in_attempt = true;
    while (!release) std::this_thread::sleep_for(1ms);
    told_stopped = token.StopRequested() ? 1 : 0;
    return false;
  }));
  ASSERT_TRUE(WaitFor([&] { return in_attempt.load(); }));
  worker.StopWithoutWaiting();
  EXPECT_FALSE(release);
  EXPECT_FALSE(worker.Running());
  EXPECT_FALSE(worker.Trigger([] { return true; })) << "stopped until armed";

  worker.Arm();
  std::atomic<int> attempts{0};
  EXPECT_TRUE(worker.Trigger([&] { return ++attempts > 0; }));
  ASSERT_TRUE(WaitFor([&] { return attempts == 1 && !worker.Running(); }));

  release = true;
  ASSERT_TRUE(WaitFor([&] { return told_stopped >= 0; }));
  EXPECT_EQ(told_stopped, 1);
}

// A loss reported just as an attempt succeeds is never dropped: either the
// running worker tries again or a new one starts. Many rounds, each with the
// loss reported the moment the attempt returns.
TEST(ReconnectWorker, ALossRightAfterASuccessfulAttemptIsRetried) {
  ReconnectWorker worker(0ms);
  auto ended = [&] {
    const auto until = std::chrono::steady_clock::now() + 10s;
    // Yields while it looks, so that on a loaded machine the worker it
    // waits for gets the processor.
    while (worker.Running()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::yield();
    }
    return true;
  };
  for (int round = 0; round < 3000; ++round) {
    std::atomic<int> attempts{0};
    std::atomic<bool> returning{false};
    auto attempt = [&] {
      ++attempts;
      returning = true;
      return true;
    };
    ASSERT_TRUE(worker.Trigger(attempt)) << round;
    while (!returning) std::this_thread::yield();
    worker.Trigger(attempt);
    ASSERT_TRUE(ended());
    ASSERT_EQ(attempts, 2) << "round " << round;
  }
}

}  // namespace
}  // namespace palomer::devices
