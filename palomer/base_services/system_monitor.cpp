/*
 * Measures processor load and free memory on a background thread and reports them to a callback
 * about once a second; a separate probe counts a host's echo replies. One mutex guards the
 * callback, its user pointer and the stop and pause flags. Set both pointers before starting: the
 * thread ends when it finds either null at report time.
 */
#include "base_services/system_monitor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <system_error>

#include "icmp/echo_socket.h"
#include "sysinfo/sysinfo.h"

namespace palomer {

int ComputeCpuLoad(double idle_delta, double time_delta, int processors) {
  if (time_delta <= 0 || processors < 1) return 0;
  // idle_delta is summed over the processors while time_delta is for one: idle 300 over 100 on 4
  // processors gives 25.
  const double load = 100.0 - idle_delta / time_delta * 100.0 / processors;
  return static_cast<int>(std::clamp(std::trunc(load), 0.0, 100.0));
}

SystemMonitor::~SystemMonitor() { Stop(); }

int SystemMonitor::SetCallback(void* user, SystemLoadCallBack callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  user_ = user;
  callback_ = callback;
  return 0;
}

int SystemMonitor::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (thread_.joinable()) return 0;
  stop_ = false;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    return -1;
  }
  return 0;
}

void SystemMonitor::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // Joined without the mutex, which Run needs to see the flag. The callback must not call this, as
  // the thread would join itself.
  if (thread_.joinable()) thread_.join();
}

void SystemMonitor::Pause() {
  std::lock_guard<std::mutex> lock(mutex_);
  paused_ = true;
}

void SystemMonitor::Run() {
  std::optional<platform::sysinfo::CpuTimes> previous;
  SystemLoadInfo figures;  // the last ones measured
  for (bool first = true;; first = false) {
    void* user = nullptr;
    SystemLoadCallBack callback = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !paused_; });
      if (stop_) return;
      // Copied under the lock so that the callback runs without it and may itself call SetCallback
      // or Pause.
      user = user_;
      callback = callback_;
    }
    // Both files are read at every pass, so that both are open (and stay
    // open) from the first one on. What cannot be read keeps its last
    // figure, and the report goes out all the same: the clock shown beside
    // the figures goes on.
    const auto now = platform::sysinfo::ReadCpuTimes();
    // Shifting by 20 gives MiB; anything above 65535 is reported as 65535.
    if (const auto available = platform::sysinfo::ReadMemAvailable())
      figures.free_memory_mb = static_cast<std::uint16_t>(std::min<std::uint64_t>(*available >> 20, 0xFFFF));
    if (now && previous && now->total > previous->total) {
      const double total = static_cast<double>(now->total - previous->total);
      // An idle counter that went back counts as no idle time.
      const double idle = static_cast<double>(now->idle - std::min(now->idle, previous->idle));
      figures.cpu_load = ComputeCpuLoad(idle, total / now->processors, now->processors);
    }
    if (now) previous = now;
    // The first pass has no earlier reading to compare with, so reports begin with the second.
    if (!first) {
      if (!user || !callback) return;
      callback(user, &figures);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, std::chrono::milliseconds(1000), [this] { return stop_; })) return;
  }
}

// -1 means no address or no socket, while 0 means that no echo was answered.
int EchoProbe::Ping(const std::string& host, std::uint16_t count, int timeout_ms) const {
  const auto address = platform::icmp::ResolveIpv4(host);
  if (!address) return -1;
  platform::icmp::EchoSocket socket;
  if (!socket.Open()) return -1;
  int replies = 0;
  for (std::uint16_t i = 0; i < count; ++i)
    if (socket.Echo(*address, timeout_ms)) ++replies;
  return replies;
}

}  // namespace palomer
