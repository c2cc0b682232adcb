// ReachabilityProbe: a worker thread that, every two seconds, sends ICMP
// echo requests to a list of devices (one request with a 300 ms time-out,
// and a second one with 2000 ms when the first gets no reply) and reports
// for each device whether it answered. The list is handed over by the
// owner's thread and copied at the start of each pass; reports go to a
// callback on the worker thread, which the owner turns into a queued call.
// Stop() wakes the thread out of its wait, out of a pending echo request and
// out of a host name's lookup (which then ends by itself) and joins it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace palomer {

class ReachabilityProbe {
 public:
  struct Target {
    std::int32_t device_id = 0;
    std::string address;
  };
  // Sends one echo request to `address` (looking a host name up first) and
  // waits up to `timeout_ms` for its reply, returning early (false), also
  // from the lookup, once `wake_fd` becomes readable.
  using Pinger = std::function<bool(const std::string& address, int timeout_ms, int wake_fd)>;
  // Called on the worker thread after each device's requests.
  using Report = std::function<void(std::int32_t device_id, bool answered)>;

  static constexpr int kFirstTimeoutMs = 300;
  static constexpr int kSecondTimeoutMs = 2000;
  static constexpr int kPassIntervalMs = 2000;

  // `pinger` empty: ICMP echo requests of the system.
  explicit ReachabilityProbe(Pinger pinger = {});
  ~ReachabilityProbe();
  ReachabilityProbe(const ReachabilityProbe&) = delete;
  ReachabilityProbe& operator=(const ReachabilityProbe&) = delete;

  // The devices of the next pass (the current pass keeps its own copy).
  void SetTargets(std::vector<Target> targets);
  // Starts the thread once; false when it cannot be started or already ran.
  bool Start(Report report, int interval_ms = kPassIntervalMs);
  // Stops and joins the thread; no report follows. Safe to call twice.
  void Stop();
  bool IsRunning() const { return thread_.joinable(); }
  // Completed passes (for tests and diagnostics).
  int Passes() const;

  // The system's echo request; false also when no ICMP socket can be opened
  // or the address does not resolve, and at once when `wake_fd` becomes
  // readable, also while a host name is looked up.
  static bool SystemPing(const std::string& address, int timeout_ms, int wake_fd);

 private:
  void Run(int interval_ms);

  Pinger pinger_;
  Report report_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Target> targets_;
  bool stop_ = false;
  bool started_ = false;
  int passes_ = 0;
  int wake_fd_ = -1;  // eventfd: readable once Stop() was called
  std::thread thread_;
};

}  // namespace palomer
