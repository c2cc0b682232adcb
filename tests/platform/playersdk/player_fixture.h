// One engine instance for a test: a memory sink that keeps the MD5 of every
// picture's planes in order, and the states the callback reported.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "display/memory_sink.h"
#include "kvplayer_sdk.h"

namespace playersdk::test {

class StateLog {
 public:
  static int Callback(uint32_t reserved, uint32_t event, uint32_t state, void* user);
  std::vector<uint32_t> states() const;
  // Waits until `state` was reported `times` times in all.
  bool WaitFor(uint32_t state, int times = 1, std::chrono::milliseconds limit = std::chrono::seconds(60));
  void Clear();

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<uint32_t> states_;
};

class Player {
 public:
  explicit Player(unsigned sink_capabilities = platform::display::kTakesYuy2);
  ~Player();

  uint32_t handle() const { return handle_; }
  // Sets media word 0 (4 for raw files) and opens.
  int Open(const std::string& path, bool raw = false);
  std::vector<std::string> Md5s() const;
  int Shown() const { return sink_->count(); }
  bool WaitShown(int n) { return sink_->WaitFor(n, std::chrono::seconds(60)); }
  platform::display::MemorySink& sink() { return *sink_; }
  StateLog& log() { return log_; }
  uint32_t State() const;

 private:
  uint32_t handle_ = 0;
  std::shared_ptr<platform::display::MemorySink> sink_;
  void* window_ = nullptr;
  StateLog log_;
  mutable std::mutex md5_lock_;
  std::vector<std::string> md5s_;
};

// Index of a picture's MD5 in a reference list, or -1.
int IndexOf(const std::vector<std::string>& reference, const std::string& md5);

}  // namespace playersdk::test
