// Turns the RTP payloads of an H.264 flow into Annex-B access units.
// Cameras of this family put a whole Annex-B frame (start codes included) in
// one payload; such a payload passes through untouched. Payloads of standard
// servers (RFC 6184: single NAL units, STAP-A aggregates, FU-A fragments)
// are gathered, each NAL unit behind a 4-byte start code, until the marker
// bit or a new time stamp closes the access unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "jw_net/live_client/rtp_packet.h"

namespace jwnet::live {

class H264Depacketizer {
 public:
  // Largest access unit gathered; a bigger one is dropped.
  static constexpr std::size_t kMaxAccessUnit = 8 * 1024 * 1024;

  using FrameSink = std::function<void(const uint8_t* frame, std::size_t size, uint32_t timestamp)>;

  H264Depacketizer();

  void Push(const RtpPacket& packet, const FrameSink& sink);

 private:
  void Flush(const FrameSink& sink);
  void AppendNal(const uint8_t* nal, std::size_t size);
  void AppendFragment(const RtpPacket& packet);

  std::vector<uint8_t> unit_;
  uint32_t unit_timestamp_ = 0;
  bool unit_broken_ = false;    // an oversized unit is skipped up to its end
  bool in_fragment_ = false;    // an FU-A NAL unit is being gathered
  std::size_t fragment_start_ = 0;  // where that NAL unit begins in unit_
  bool have_sequence_ = false;
  uint16_t next_sequence_ = 0;
};

}  // namespace jwnet::live
