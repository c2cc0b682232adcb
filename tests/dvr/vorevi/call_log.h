// What the library's callbacks received, kept for a test to wait on and
// read: CallLog<Call> for any kind of call, and the alarm callback's
// recorder that several tests share.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "XJ_VorEvi.h"

namespace vorevi::test {

template <class Call>
class CallLog {
 public:
  void Add(Call call) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(std::move(call));
    changed_.notify_all();
  }
  // Waits until `done(calls)` holds or the time runs out.
  bool WaitUntil(const std::function<bool(const std::vector<Call>&)>& done,
                 std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, timeout, [&] { return done(calls_); });
  }
  bool WaitFor(std::size_t n, std::chrono::milliseconds timeout) const {
    return WaitUntil([n](const std::vector<Call>& calls) { return calls.size() >= n; }, timeout);
  }
  std::vector<Call> calls() const {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  std::size_t size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_.size();
  }

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<Call> calls_;
};

struct AlarmCall {
  std::string address;
  int kind = 0;
  std::vector<std::uint8_t> record;
  int length = 0;
};

// The alarm callback (device subscription and UDP listener alike).
class AlarmRecorder : public CallLog<AlarmCall> {
 public:
  static void Callback(const char* address, int kind, const char* record, int length,
                       void* user) {
    static_cast<AlarmRecorder*>(user)->Add(
        {address, kind, std::vector<std::uint8_t>(record, record + std::max(length, 0)), length});
  }
};

}  // namespace vorevi::test
