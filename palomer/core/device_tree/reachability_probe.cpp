/*
 * A single worker thread pings a copied device list in passes and reports each result through a
 * callback. mutex_ guards the list, the stop flag and the pass count; it is released during pings
 * and reports, so a slow device does not hold up SetTargets or Stop.
 */
#include "core/device_tree/reachability_probe.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>

#include "icmp/echo_socket.h"

namespace palomer {

ReachabilityProbe::ReachabilityProbe(Pinger pinger) : pinger_(std::move(pinger)) {
  if (!pinger_) pinger_ = &ReachabilityProbe::SystemPing;
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ReachabilityProbe::~ReachabilityProbe() {
  // The worker uses wake_fd_ and other members, so it is joined before the descriptor closes.
  Stop();
  if (wake_fd_ >= 0) close(wake_fd_);
}

void ReachabilityProbe::SetTargets(std::vector<Target> targets) {
  std::lock_guard<std::mutex> lock(mutex_);
  targets_ = std::move(targets);
}

bool ReachabilityProbe::Start(Report report, int interval_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (started_) return false;
  started_ = true;
  report_ = std::move(report);
  try {
    thread_ = std::thread(&ReachabilityProbe::Run, this, interval_ms);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void ReachabilityProbe::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so a worker about to wait cannot miss it.
    stop_ = true;
  }
  if (wake_fd_ >= 0) {
    const std::uint64_t one = 1;
    // The eventfd interrupts a ping, while the condition variable below ends the pause between
    // passes.
    [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof(one));
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

int ReachabilityProbe::Passes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return passes_;
}

void ReachabilityProbe::Run(int interval_ms) {
  for (;;) {
    std::vector<Target> targets;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
      targets = targets_;
    }
    for (const Target& t : targets) {
      bool answered = pinger_(t.address, kFirstTimeoutMs, wake_fd_);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
      }
      // A silent device can take 300 + 2000 ms, so ten of them stretch a pass to about 23 seconds.
      if (!answered) answered = pinger_(t.address, kSecondTimeoutMs, wake_fd_);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
      }
      if (report_) report_(t.device_id, answered);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // A pass cut short by Stop is not counted. The pause starts only now, after the last device.
    ++passes_;
    if (wake_.wait_for(lock, std::chrono::milliseconds(interval_ms), [this] { return stop_; })) return;
  }
}

bool ReachabilityProbe::SystemPing(const std::string& address, int timeout_ms, int wake_fd) {
  // A host name's lookup is left at the stop as the echo request is: the
  // stop never waits for a name server that does not answer.
  const auto to = platform::icmp::ResolveIpv4(address, wake_fd);
  if (!to) return false;
  platform::icmp::EchoSocket socket;
  if (!socket.Open()) return false;
  return socket.Echo(*to, timeout_ms, 32, wake_fd);
}

}  // namespace palomer
