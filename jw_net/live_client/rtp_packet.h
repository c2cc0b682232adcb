// The fixed RTP header (RFC 3550): payload type, marker, sequence number,
// time stamp, and where the payload lies once contributing sources, a header
// extension and padding are stepped over.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jwnet::live {

struct RtpPacket {
  int payload_type = 0;
  bool marker = false;
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  const uint8_t* payload = nullptr;
  std::size_t payload_size = 0;
};

enum class RtpParse {
  kOk,
  kTooShort,   // fewer than the 12 bytes of the fixed header
  kRtcp,       // an RTCP packet sharing the flow (second byte 192..223)
  kMalformed,  // sources, extension or padding pass the end of the packet
};

RtpParse ParseRtp(const uint8_t* data, std::size_t size, RtpPacket* out);

}  // namespace jwnet::live
