#include "jw_net/live_client/rtsp_keepalive.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "jw_net/live_client/live_socket.h"

namespace jwnet::live {
namespace {

constexpr uint32_t kDefaultSessionTimeoutSeconds = 60;
constexpr std::chrono::milliseconds kShortestInterval{500};
constexpr std::size_t kAnswerChunk = 4096;

}  // namespace

std::chrono::milliseconds KeepAliveInterval(std::optional<uint32_t> timeout_seconds) {
  const uint32_t seconds = timeout_seconds && *timeout_seconds > 0 ? *timeout_seconds : kDefaultSessionTimeoutSeconds;
  return std::max(kShortestInterval, std::chrono::milliseconds(uint64_t{seconds} * 1000 / 2));
}

bool RtspKeepAlive::Start(std::chrono::milliseconds interval, SendRequest send, int answer_fd) {
  if (thread_.joinable() || !send) return false;
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) return false;
  answer_fd_ = answer_fd;
  interval_ = std::max(interval, kShortestInterval);
  send_ = std::move(send);
  try {
    thread_ = std::thread(&RtspKeepAlive::Run, this);
  } catch (const std::system_error&) {
    CloseSocket(&wake_fd_);
    return false;
  }
  return true;
}

void RtspKeepAlive::Stop() {
  if (wake_fd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  CloseSocket(&wake_fd_);
}

void RtspKeepAlive::Run() {
  using Clock = std::chrono::steady_clock;
  auto due = Clock::now() + interval_;
  bool reading = answer_fd_ >= 0;
  bool sending = true;
  char sink[kAnswerChunk];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
    if (left <= 0) {
      if (sending) {
        // A connection that takes no more requests ends the keep-alives; the
        // stream's receivers notice a dead stream on their own.
        sending = send_();
        if (sending) ++sent_;
      }
      due += interval_;
      continue;
    }
    const int ready = WaitReadable(reading ? answer_fd_ : -1, wake_fd_, static_cast<int>(left));
    if (ready == 2 || ready < 0) return;
    if (ready == 0) continue;
    // Answers are only read off the connection: their status changes nothing.
    ssize_t n;
    do {
      n = recv(answer_fd_, sink, sizeof sink, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) reading = false;
  }
}

}  // namespace jwnet::live
