// Keeps an RTSP session alive while its stream runs: a thread that sends a
// request at a fixed interval and, when no other reader takes the answers
// (RTP over UDP), reads them off the connection they come on. Over TCP the
// RTP receiver passes the answers over among its packets.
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
  // Sends the next keep-alive request (each call numbers its own); false
  // when the connection takes no more.
  using SendRequest = std::function<bool()>;

  RtspKeepAlive() = default;
  ~RtspKeepAlive() { Stop(); }
  RtspKeepAlive(const RtspKeepAlive&) = delete;
  RtspKeepAlive& operator=(const RtspKeepAlive&) = delete;

  // Starts the thread: a request every `interval`, the answers read off
  // `answer_fd` (which stays the caller's) unless it is -1. False when the
  // thread cannot be started.
  bool Start(std::chrono::milliseconds interval, SendRequest send, int answer_fd);
  // Wakes the thread and waits for it to end. Safe to call more than once.
  void Stop();
  // Requests sent so far.
  int sent() const { return sent_.load(); }

 private:
  void Run();

  int answer_fd_ = -1;
  int wake_fd_ = -1;
  std::chrono::milliseconds interval_{0};
  SendRequest send_;
  std::atomic<int> sent_{0};
  std::thread thread_;
};

// The interval of keep-alives for a session whose SETUP answer gave
// `timeout_seconds` (nothing: the 60 seconds RTSP assumes): half of it, at
// least half a second.
std::chrono::milliseconds KeepAliveInterval(std::optional<uint32_t> timeout_seconds);

}  // namespace jwnet::live
