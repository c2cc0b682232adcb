// The byte stream of an interleaved live connection: packets cut by their
// prefix (the first input byte picks the packing and the receive sizes),
// their RTP headers, and H.264 payloads gathered into access units.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "jw_net/live_client/h264_depacketizer.h"
#include "jw_net/live_client/interleaved_framer.h"
#include "jw_net/live_client/rtp_packet.h"

using namespace jwnet::live;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int packing = (data[0] & 1) != 0 ? 4 : 3;
  const std::size_t piece = 1 + (data[0] >> 1);
  data += 1;
  size -= 1;
  InterleavedFramer framer(packing, 70000);
  H264Depacketizer h264;
  std::size_t total = 0;
  const InterleavedFramer::PacketSink sink = [&](const uint8_t* p, std::size_t n) {
    RtpPacket packet;
    if (ParseRtp(p, n, &packet) != RtpParse::kOk) return;
    h264.Push(packet, [&](const uint8_t* frame, std::size_t bytes, uint32_t) {
      if (bytes > 0) total += frame[bytes - 1];
    });
  };
  while (size > 0) {
    const auto space = framer.Space();
    if (space.empty()) break;
    const std::size_t n = std::min({piece, space.size(), size});
    std::memcpy(space.data(), data, n);
    if (!framer.Commit(n, sink)) break;
    data += n;
    size -= n;
  }
  return total == 0xFFFFFFFF;
}
