// One playback by time: the open request (command 29) on the session's own
// connection, a playback thread that hands the stream to the playback-data
// callback (the 512-byte stream header as kind 5, then the stream as kind
// 0, and kind 255 when the device ends it), and control requests (command
// 30) on fresh connections. The session identifier goes big-endian in the
// place of the sequence word of both commands.
//
// Open body (declared length 88, 68 bytes of big-endian words): 1, 68, 2,
// 0, 0, 0, channel, 0, start year, month, day, hour, minute, second, end
// hour, minute, second. Reply: an 8-byte head with error code 0 and 4 more
// bytes; the stream follows.
// Control body (declared length 40, 20 bytes of big-endian words): action
// code, channel, session identifier, speed value, 20. Reply: an 8-byte head
// with error code 0.
// While paused the thread sends an 8-byte keep-alive (zeros) every 3 s.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "XJ_VorEvi.h"
#include "vorevi/callback_cell.h"
#include "vorevi/dev_connection.h"
#include "vorevi/stream_header_split.h"
#include "vorevi/worker_thread.h"

namespace vorevi {

// What a control action sends and how it changes the session.
struct PlaybackControlStep {
  bool known = false;
  std::uint32_t action_code = 0;
  std::uint32_t speed = 0;
  int fast_after = 0;
  int slow_after = 0;
};
// The step for `action` from counters `fast` and `slow`.
PlaybackControlStep PlanPlaybackControl(int action, int fast, int slow);

class PlaybackSession {
 public:
  static constexpr std::size_t kReceiveBufferSize = 102400;
  static constexpr int kReceiveWaitSeconds = 5;
  static constexpr int kReplyWaitMs = 5000;
  static constexpr int kKeepAliveMs = 3000;
  static constexpr int kKindData = 0;
  static constexpr int kKindHeader = 5;
  static constexpr int kKindEnd = 255;

  PlaybackSession(QZ_DVR_NET_PLAYBACK_HANDLE handle, QZ_DVR_NET_HANDLE device,
                  const std::string& address, std::uint16_t port);
  ~PlaybackSession() { Close(); }
  PlaybackSession(const PlaybackSession&) = delete;
  PlaybackSession& operator=(const PlaybackSession&) = delete;

  int Open(int channel, const QZ_DVR_NET_TIME_S& start, const QZ_DVR_NET_TIME_S& end, int word,
           std::uint32_t id);
  // Stops the thread and closes the connection; no callback runs after it.
  void Close();
  int Control(int action);
  void SetCallback(QZ_DVR_NET_PLAYBACKDATA_CALLBACK callback, void* user) {
    callback_.Set(callback, user);
  }

  QZ_DVR_NET_PLAYBACK_HANDLE handle() const { return handle_; }
  QZ_DVR_NET_HANDLE device() const { return device_; }
  bool opened() const { return opened_.load(std::memory_order_acquire); }
  bool OnPlaybackThread() const { return thread_.OnThisThread(); }

 private:
  int Request(const QZ_DVR_NET_TIME_S& start, const QZ_DVR_NET_TIME_S& end);
  void PlayLoop();
  void Deliver(const std::uint8_t* bytes, std::size_t n);

  const QZ_DVR_NET_PLAYBACK_HANDLE handle_;
  const QZ_DVR_NET_HANDLE device_;
  const std::string address_;
  const std::uint16_t port_;
  int channel_ = 0;
  int word_ = 0;
  std::uint32_t id_ = 0;
  DevConnection conn_;
  WorkerThread thread_;
  CallbackCell<QZ_DVR_NET_PLAYBACKDATA_CALLBACK> callback_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  StreamHeaderSplit header_;
  std::atomic<bool> opened_{false};
  std::atomic<bool> paused_{false};
  std::mutex control_lock_;  // the counters and the paused flag
  int fast_ = 0;
  int slow_ = 0;
};

}  // namespace vorevi
