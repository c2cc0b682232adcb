// SystemMonitor measures the processor load and the free physical memory
// about once a second on a worker thread of its own and hands both to a
// callback (run on that thread). EchoProbe counts the ICMP echo replies of
// a host.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace palomer {

struct SystemLoadInfo {
  std::uint16_t free_memory_mb = 0;  // available physical memory in MB (65535 at most)
  std::uint8_t unused[2] = {};
  std::int32_t cpu_load = 0;  // percent, 0..100
};

using SystemLoadCallBack = void (*)(void* user, const SystemLoadInfo* info);

// Load in percent from the growth of the summed idle time of all processors
// and of the clock over the same span (both in one unit):
// 100 - idle / time x 100 / processors, truncated, kept within 0..100.
int ComputeCpuLoad(double idle_delta, double time_delta, int processors);

class SystemMonitor {
 public:
  SystemMonitor() = default;
  ~SystemMonitor();
  SystemMonitor(const SystemMonitor&) = delete;
  SystemMonitor& operator=(const SystemMonitor&) = delete;

  // Stores the callback; returns 0. Call before Start.
  int SetCallback(void* user, SystemLoadCallBack callback);
  // Starts the thread (once); 0, or -1 when it cannot be started. The first
  // pass only takes the counters; every later one reports, a figure that
  // could not be measured (/proc unreadable) at its last value.
  int Start();
  // Stops and joins the thread; the callback is not called afterwards.
  void Stop();
  // Measuring waits while paused.
  void Pause();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool paused_ = false;
  void* user_ = nullptr;
  SystemLoadCallBack callback_ = nullptr;
  std::thread thread_;
};

class EchoProbe {
 public:
  // Number of echo replies of `count` requests (each waiting up to
  // `timeout_ms`), or -1 when the host cannot be resolved or no ICMP socket
  // can be opened. A numeric address is never passed to name resolution.
  int Ping(const std::string& host, std::uint16_t count, int timeout_ms) const;
};

}  // namespace palomer
