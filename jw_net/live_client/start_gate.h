// What a live stream's receivers report, held back until the stream's start
// has told its own outcome. The receivers run from inside the start: a
// camera that drops the stream at once would otherwise have its loss (or
// its first frames) reported before the start reports the stream started.
// A receiver thread that reports while the gate is shut waits for it to
// open; once open, reports pass straight through.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "jw_net/live_client/live_events.h"

namespace jwnet::live {

class StartGate final : public LiveEvents {
 public:
  explicit StartGate(LiveEvents* target) : target_(target) {}

  // Lets the held reports go on, in the order they were made on each
  // thread, and every later one at once. Call it after the start's own
  // report, and before waiting for a receiver to end.
  void Open();
  bool open() const { return open_.load(std::memory_order_acquire); }

  void OnData(int type, const uint8_t* data, std::size_t size, uint32_t timestamp,
              const LiveMediaInfo& info) override;
  void OnMessage(int type, const uint8_t* data, std::size_t size, uint32_t timestamp) override;
  void OnLost() override;
  void OnNotify(int state, bool for_session, const LiveMediaInfo* info) override;

 private:
  void WaitOpen();

  LiveEvents* const target_;
  std::atomic<bool> open_{false};
  std::mutex lock_;
  std::condition_variable opened_;
};

}  // namespace jwnet::live
