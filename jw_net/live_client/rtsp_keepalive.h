// Keeps an RTSP session alive while its stream runs: a thread that sends a
// request on the control connection at a fixed interval and, when no other
// reader takes the answers (RTP over UDP), reads them off the connection.
// Over TCP the RTP receiver passes the answers over among its packets.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace jwnet::live {

class RtspKeepAlive {
 public:
  // The text of the next keep-alive request (each call numbers its own).
  using NextRequest = std::function<std::string()>;

  RtspKeepAlive() = default;
  ~RtspKeepAlive() { Stop(); }
  RtspKeepAlive(const RtspKeepAlive&) = delete;
  RtspKeepAlive& operator=(const RtspKeepAlive&) = delete;

  // Starts the thread: a request every `interval` on `control_fd` (which
  // stays the caller's), the answers read here when `read_answers`. False
  // when the thread cannot be started.
  bool Start(int control_fd, std::chrono::milliseconds interval, NextRequest next, bool read_answers);
  // Wakes the thread and waits for it to end. Safe to call more than once.
  void Stop();
  // Requests sent so far.
  int sent() const { return sent_.load(); }

 private:
  void Run();

  int fd_ = -1;
  int wake_fd_ = -1;
  std::chrono::milliseconds interval_{0};
  NextRequest next_;
  bool read_answers_ = false;
  std::atomic<int> sent_{0};
  std::thread thread_;
};

// The interval of keep-alives for a session whose SETUP answer gave
// `timeout_seconds` (nothing: the 60 seconds RTSP assumes): half of it, at
// least half a second.
std::chrono::milliseconds KeepAliveInterval(std::optional<uint32_t> timeout_seconds);

}  // namespace jwnet::live
