// Test helpers of the live client: a LiveEvents that records everything a
// stream reports, and a loopback TCP server whose connections a test
// serves by hand.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "jw_net/live_client/live_events.h"

namespace palomer::test {

struct RecordedFrame {
  int type = 0;
  std::vector<uint8_t> bytes;
  uint32_t timestamp = 0;
  jwnet::live::LiveMediaInfo info;
};

struct RecordedNotify {
  int state = 0;
  bool for_session = false;
  bool with_info = false;
};

class LiveRecorder : public jwnet::live::LiveEvents {
 public:
  void OnData(int type, const uint8_t* data, std::size_t size, uint32_t timestamp,
              const jwnet::live::LiveMediaInfo& info) override;
  void OnMessage(int type, const uint8_t* data, std::size_t size, uint32_t timestamp) override;
  void OnLost() override;
  void OnNotify(int state, bool for_session, const jwnet::live::LiveMediaInfo* info) override;

  // Waits until `ready` holds, at most `timeout`.
  bool WaitFor(const std::function<bool(const LiveRecorder&)>& ready,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  bool WaitForFrames(int type, std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // Copies taken under the lock (also safe inside WaitFor predicates).
  std::vector<RecordedFrame> Frames(int type) const;
  std::vector<RecordedFrame> Messages() const;
  std::vector<RecordedNotify> Notifies() const;
  int lost() const;
  std::size_t CountFrames(int type) const;

  // Limits what is kept of each frame (0: nothing but the count).
  void KeepBytes(bool keep) { keep_bytes_ = keep; }

 private:
  void Changed();  // under the lock

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  uint64_t changes_ = 0;
  std::vector<RecordedFrame> frames_;
  std::vector<RecordedFrame> messages_;
  std::vector<RecordedNotify> notifies_;
  std::size_t counts_[3] = {0, 0, 0};
  int lost_ = 0;
  std::atomic<bool> keep_bytes_{true};
};

// A TCP server on 127.0.0.1 whose accepted connections are handed to
// `serve` on threads of their own; a connection is shut down when `serve`
// returns. Stop() shuts the connections down and joins the threads.
class HandServer {
 public:
  using Serve = std::function<void(int fd, int index)>;
  ~HandServer() { Stop(); }
  // port 0: an ephemeral port.
  bool Start(Serve serve, uint16_t port = 0);
  void Stop();
  uint16_t port() const { return port_; }
  int accepted() const { return accepted_.load(); }

 private:
  Serve serve_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread accept_thread_;
  std::mutex mutex_;
  std::list<std::pair<int, std::thread>> connections_;
};

// Socket helpers for hand-served connections.
// Reads up to and including "\r\n\r\n" and, when `with_body`, a
// Content-Length body; empty on close or after wait_ms of silence.
std::string ReadRequest(int fd, int wait_ms = 5000, bool with_body = true);
// Reads exactly n bytes, or fewer on close or silence.
std::string ReadBytes(int fd, std::size_t n, int wait_ms = 5000);
bool SendText(int fd, const std::string& text);
bool SendBytes(int fd, const std::vector<uint8_t>& bytes);

// An RTP packet: version 2, the given marker, payload type, sequence and
// time stamp, SSRC 0x11223344.
std::vector<uint8_t> MakeRtp(int payload_type, bool marker, uint16_t sequence, uint32_t timestamp,
                             const std::vector<uint8_t>& payload);
// The packet behind a 4-byte (packing 3) or 8-byte (packing 4) prefix.
std::vector<uint8_t> Frame(const std::vector<uint8_t>& rtp, int packing, uint8_t channel = 0);

}  // namespace palomer::test
