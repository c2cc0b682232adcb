// The I/O-control types a camera knows on its peer-to-peer channels: the
// command each command type carries, and the camera's own live, message
// and channel-count controls.
#pragma once

#include <cstdint>
#include <optional>

namespace ipcsim {

// The command code a command I/O control carries; nothing for other types.
std::optional<uint32_t> CommandForIoctrl(uint32_t type);

inline constexpr uint32_t kP2pChannelCount = 816;
inline constexpr uint32_t kP2pChannelCountAnswer = 817;
inline constexpr uint32_t kP2pLiveFirst = 255;
inline constexpr uint32_t kP2pVideoOn = 511;
inline constexpr uint32_t kP2pAudioOn = 768;
inline constexpr uint32_t kP2pVideoOff = 767;
inline constexpr uint32_t kP2pAudioOff = 769;
inline constexpr uint32_t kP2pSubscribe = 0xFF004001;
inline constexpr uint32_t kP2pMessage = 0xFF004002;

}  // namespace ipcsim
