// The LAN search side of a simulated DVR: a UDP socket on the search port
// (shared with other responders on the same machine) that answers every
// 4-byte probe (06 04 04 00) with a 48-byte reply, sent from the
// responder's own address so the client sees who answered.
//
// Reply (48 bytes): 0-3 zero, 4-16 the device name (zero-padded), 24-27
// the web port (little-endian), 32-37 the hardware address; the rest zero.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace dvrsim {

struct LanResponderConfig {
  std::uint16_t port = 5555;
  std::string reply_from = "127.0.0.1";  // an address of this machine
  std::string name = "PLM-DVR";
  std::uint32_t web_port = 80;
  std::array<std::uint8_t, 6> mac = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x01};
  // Sent in place of the reply (a reply of the wrong size, for example).
  std::optional<std::vector<std::uint8_t>> reply_bytes;
};

std::vector<std::uint8_t> LanSearchReply(const LanResponderConfig& config);

class LanResponder {
 public:
  explicit LanResponder(LanResponderConfig config) : config_(std::move(config)) {}
  ~LanResponder() { Stop(); }

  bool Start();
  void Stop();
  // Probes received so far.
  int Probes() const { return probes_.load(); }

 private:
  void Serve();

  LanResponderConfig config_;
  int listen_fd_ = -1;
  int reply_fd_ = -1;
  int wake_fd_ = -1;
  std::atomic<int> probes_{0};
  std::thread thread_;
};

}  // namespace dvrsim
