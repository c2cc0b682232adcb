/*
 * A locked queue between posting threads and the one thread that takes messages, oldest first. The
 * taking methods differ only in how long they wait. TakeUntil raises timed_wait_ so that Post can
 * queue a wake-up without ending the wait.
 */
#include "viruzudo/player_messages.h"

namespace viruzudo {

void PlayerMessages::Post(uint32_t id, intptr_t parameter) {
  bool wake = true;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A wake-up already waiting says all a second one would.
    if (!(id == kMsgWakeUp && !messages_.empty() && messages_.back().id == kMsgWakeUp))
      messages_.push_back({id, parameter});
    // During a timed wait a wake-up is only queued, and any other message, such as kMsgQuit, still
    // notifies at once.
    wake = id != kMsgWakeUp || !timed_wait_;
  }
  if (wake) posted_.notify_one();
}

bool PlayerMessages::TryTake(PlayerMessage* message) {
  std::lock_guard<std::mutex> guard(lock_);
  if (messages_.empty()) return false;
  *message = messages_.front();
  messages_.pop_front();
  return true;
}

bool PlayerMessages::TakeUntil(Clock::time_point deadline, PlayerMessage* message) {
  std::unique_lock<std::mutex> guard(lock_);
  // Set and cleared under the lock, so Post sees it exactly. A single flag serves one taker at a
  // time.
  timed_wait_ = true;
  // The queue is looked at once more at the deadline, so a wake-up queued quietly is taken then.
  // On false, *message is left untouched.
  const bool any = posted_.wait_until(guard, deadline, [this] { return !messages_.empty(); });
  timed_wait_ = false;
  if (!any) return false;
  *message = messages_.front();
  messages_.pop_front();
  return true;
}

PlayerMessage PlayerMessages::Take() {
  std::unique_lock<std::mutex> guard(lock_);
  posted_.wait(guard, [this] { return !messages_.empty(); });
  const PlayerMessage m = messages_.front();
  messages_.pop_front();
  return m;
}

void PlayerMessages::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  messages_.clear();
}

}  // namespace viruzudo
