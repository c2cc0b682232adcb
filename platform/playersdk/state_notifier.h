// The thread that reports an instance's state changes to the program's
// callback, one at a time and in order, holding no engine lock while the
// callback runs. Once Stop returns no callback runs or follows.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "kvplayer_sdk.h"

namespace playersdk {

class StateNotifier {
 public:
  // False when the thread cannot be started.
  bool Start();
  // Waits for a callback in progress; reports not yet delivered are dropped.
  void Stop();
  void SetCallback(QZ_PLAYER_STATE_CALLBACK callback, void* user);
  void Post(uint32_t state);
  bool OnNotifierThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void Run();
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<uint32_t> pending_;
  QZ_PLAYER_STATE_CALLBACK callback_ = nullptr;
  void* user_ = nullptr;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace playersdk
