// Local UDP ports of live streams: one process-wide counter hands out blocks
// of two even/odd port pairs (video on the first pair, audio on the second),
// starting at 20000. The RTP sockets are bound before their ports are
// advertised, so a stream always listens where it asked the camera to send.
#pragma once

#include <cstdint>

namespace jwnet::live {

struct UdpPortBlock {
  uint16_t base = 0;   // video RTP port; base + 2 is the audio RTP port
  int video_fd = -1;   // bound to base
  int audio_fd = -1;   // bound to base + 2
};

constexpr uint16_t kFirstUdpPort = 20000;

// Takes the next block whose two RTP ports can both be bound on all local
// addresses. False when none could be bound after trying many blocks.
bool TakeUdpPortBlock(UdpPortBlock* block);

// Closes whichever sockets of the block are still open.
void ReleaseUdpPortBlock(UdpPortBlock* block);

}  // namespace jwnet::live
