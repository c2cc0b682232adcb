// The RTP receiver of a live stream: one thread that reads RTP packets from
// a TCP connection (framed by the packing) or from a UDP socket, maps their
// payload types to frame types and reports them through LiveEvents. It ends
// as lost (the connection closed or failed, the flow went silent or brought
// no whole frame for as long as a silent one is given, the framing broke)
// or as stopped (told by Stop()).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "jw_net/live_client/h264_depacketizer.h"
#include "jw_net/live_client/live_events.h"
#include "jw_net/live_client/media_info.h"

namespace jwnet::live {

class RtpReceiver {
 public:
  struct Options {
    int packing = 3;                // TCP: 3 or 4; UDP datagrams are bare RTP
    int receive_timeout_ms = 5000;  // negative: no time-out (waits of 3 s)
    LiveMediaInfo info;
    LiveEvents* events = nullptr;
    // UDP: the camera's IPv4 address (network order); datagrams from
    // anywhere else are dropped. 0 accepts any sender.
    uint32_t udp_source = 0;
    // TCP: the connection also carries RTSP answers between the packets.
    bool rtsp_answers = false;
    // The stream carries pictures or sound: it lives on whole frames. A
    // stream of device messages alone (false) lives on whole packets.
    bool frames_expected = true;
  };

  // Reads the connection `fd`, which stays the caller's (it is shut down
  // when the stream is lost, never closed here). `initial` holds bytes read
  // behind the set-up's last reply. Nothing on failure.
  static std::unique_ptr<RtpReceiver> CreateTcp(int fd, std::vector<uint8_t> initial, const Options& options);
  // Reads datagrams on `bound_fd`, which it owns from here on (closed even
  // on failure).
  static std::unique_ptr<RtpReceiver> CreateUdp(int bound_fd, const Options& options);

  ~RtpReceiver();
  RtpReceiver(const RtpReceiver&) = delete;
  RtpReceiver& operator=(const RtpReceiver&) = delete;

  // Starts the thread: 0, or -35 when it cannot be started.
  int Start();
  // Tells the thread to stop, wakes it and waits for it to end. The events
  // get the stopped state unless the stream had already ended.
  void Stop();

 private:
  enum class Mode { kTcp, kUdp };
  RtpReceiver(Mode mode, int fd, const Options& options);

  void Run();
  bool RunTcp();  // false when lost
  bool RunUdp();
  // Hands the packet on; true when it completed a frame (or, on a stream
  // of messages alone, was a message).
  bool Deliver(const uint8_t* packet, std::size_t size);

  Mode mode_;
  int fd_;
  int wake_fd_ = -1;
  Options options_;
  std::vector<uint8_t> initial_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  H264Depacketizer h264_;
};

// Statuses of the receivers.
constexpr int kThreadStartFailed = -35;

}  // namespace jwnet::live
