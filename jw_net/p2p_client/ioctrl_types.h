// The I/O-control types that carry the camera's commands over the
// peer-to-peer service, and the library's own I/O controls of peer-to-peer
// sessions (channel count, live starts and stops, message subscription).
#pragma once

#include <cstdint>

namespace jwnet::p2p_client {

// The I/O-control type of a command code; 0 for codes that have none.
uint32_t IoctrlTypeFor(uint32_t code);

inline constexpr uint32_t kIoctrlChannelCount = 816;  // 4 zero bytes; N at byte 48 of the answer
inline constexpr uint32_t kIoctrlLiveFirst = 255;     // 2 zero bytes
inline constexpr uint32_t kIoctrlStartVideo = 511;    // channel, kind
inline constexpr uint32_t kIoctrlStartAudio = 768;    // channel, kind
inline constexpr uint32_t kIoctrlStopVideo = 767;     // 8 zero bytes
inline constexpr uint32_t kIoctrlStopAudio = 769;     // 8 zero bytes
inline constexpr uint32_t kIoctrlSubscribe = 0xFF004001;  // 84 zero bytes

}  // namespace jwnet::p2p_client
