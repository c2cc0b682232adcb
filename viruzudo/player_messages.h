// The thread messages of a channel player: posted from any thread, taken by
// the player's thread, which waits on them instead of polling. A wait ends
// at its deadline or when a message comes, whichever is first; a wake-up
// (3025) only ends a wait without a deadline. The player takes the wake-ups
// of a timed wait at its end and does nothing with them there, so waking the
// thread for each unit that arrives while it sleeps to a picture's time
// would be work for nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace viruzudo {

struct PlayerMessage {
  uint32_t id = 0;
  intptr_t parameter = 0;
};

inline constexpr uint32_t kMsgQuit = 18;
inline constexpr uint32_t kMsgWakeUp = 3025;  // data arrived

class PlayerMessages {
 public:
  using Clock = std::chrono::steady_clock;

  void Post(uint32_t id, intptr_t parameter = 0);
  // Takes the oldest message without waiting.
  bool TryTake(PlayerMessage* message);
  // Waits until a message is there or `deadline` passes; takes it if there.
  // A wake-up posted meanwhile waits for the deadline.
  bool TakeUntil(Clock::time_point deadline, PlayerMessage* message);
  // Waits without limit for a message and takes it.
  PlayerMessage Take();
  void Clear();

 private:
  std::mutex lock_;
  std::condition_variable posted_;
  std::deque<PlayerMessage> messages_;
  bool timed_wait_ = false;  // the taker waits with a deadline
};

}  // namespace viruzudo
