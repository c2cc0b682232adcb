#include "jw_net/live_client/rtp_packet.h"

namespace jwnet::live {

RtpParse ParseRtp(const uint8_t* data, std::size_t size, RtpPacket* out) {
  constexpr std::size_t kFixedHeader = 12;
  if (size < kFixedHeader) return RtpParse::kTooShort;
  // RTCP sender and receiver reports, SDES, BYE and APP use packet types
  // 200..204; on a shared flow they show up as this second byte.
  if (data[1] >= 192 && data[1] <= 223) return RtpParse::kRtcp;
  out->payload_type = data[1] & 0x7F;
  out->marker = (data[1] & 0x80) != 0;
  out->sequence = static_cast<uint16_t>((data[2] << 8) | data[3]);
  out->timestamp = (static_cast<uint32_t>(data[4]) << 24) | (static_cast<uint32_t>(data[5]) << 16) |
                   (static_cast<uint32_t>(data[6]) << 8) | data[7];
  std::size_t begin = kFixedHeader + 4u * (data[0] & 0x0F);
  if (begin > size) return RtpParse::kMalformed;
  if ((data[0] & 0x10) != 0) {
    if (begin + 4 > size) return RtpParse::kMalformed;
    const std::size_t words = (static_cast<std::size_t>(data[begin + 2]) << 8) | data[begin + 3];
    begin += 4 + 4 * words;
    if (begin > size) return RtpParse::kMalformed;
  }
  std::size_t end = size;
  if ((data[0] & 0x20) != 0) {
    const std::size_t pad = data[size - 1];
    if (pad == 0 || pad > end - begin) return RtpParse::kMalformed;
    end -= pad;
  }
  out->payload = data + begin;
  out->payload_size = end - begin;
  return RtpParse::kOk;
}

}  // namespace jwnet::live
