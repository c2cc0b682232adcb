// The player's messages: which posts end which waits.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "viruzudo/player_messages.h"

namespace viruzudo {
namespace {

using namespace std::chrono_literals;
using Clock = PlayerMessages::Clock;

// Posts `id` to `messages` after `delay`, from another thread.
std::thread PostLater(PlayerMessages& messages, uint32_t id, std::chrono::milliseconds delay) {
  return std::thread([&messages, id, delay] {
    std::this_thread::sleep_for(delay);
    messages.Post(id);
  });
}

TEST(PlayerMessages, AWakeUpWaitsForTheTimedWaitsDeadlineWhileOtherMessagesEndItAtOnce) {
  PlayerMessages messages;
  PlayerMessage m;
  {
    // A unit arriving while the player sleeps to its picture's time.
    const auto deadline = Clock::now() + 400ms;
    std::thread post = PostLater(messages, kMsgWakeUp, 50ms);
    const bool taken = messages.TakeUntil(deadline, &m);
    EXPECT_GE(Clock::now(), deadline) << "woken before the deadline";
    post.join();
    // On a busy machine the post may come only after the deadline.
    if (!taken) ASSERT_TRUE(messages.TryTake(&m));
    EXPECT_EQ(m.id, kMsgWakeUp);
  }
  {
    // Stop, sound and volume end the sleep.
    const auto start = Clock::now();
    std::thread post = PostLater(messages, kMsgQuit, 50ms);
    ASSERT_TRUE(messages.TakeUntil(start + 60s, &m));
    EXPECT_LT(Clock::now() - start, 30s);
    EXPECT_EQ(m.id, kMsgQuit);
    post.join();
  }
  // Nothing left over, and a wait with nothing posted ends at its deadline.
  EXPECT_FALSE(messages.TakeUntil(Clock::now() + 20ms, &m));
}

TEST(PlayerMessages, AWakeUpEndsAWaitWithoutDeadlineAndOnePostedBeforeATimedWaitIsTakenAtOnce) {
  PlayerMessages messages;
  auto taken = std::async(std::launch::async, [&messages] { return messages.Take().id; });
  std::this_thread::sleep_for(50ms);
  messages.Post(kMsgWakeUp);
  ASSERT_EQ(taken.wait_for(30s), std::future_status::ready) << "a player waiting for data was not woken";
  EXPECT_EQ(taken.get(), kMsgWakeUp);

  messages.Post(kMsgWakeUp);
  messages.Post(kMsgWakeUp);  // one wake-up says all
  const auto start = Clock::now();
  PlayerMessage m;
  ASSERT_TRUE(messages.TakeUntil(start + 60s, &m));
  EXPECT_LT(Clock::now() - start, 30s);
  EXPECT_FALSE(messages.TryTake(&m));
}

}  // namespace
}  // namespace viruzudo
