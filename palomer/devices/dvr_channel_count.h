// How many channels a DVR or NVR has, by the stream-type code its open
// returned.
#pragma once

#include <cstdint>

namespace palomer::devices {

// 1, 4, 8 or 16 for a listed stream-type code; 0 for a code not listed.
int DvrChannelCountOf(std::uint32_t stream_type_code);

}  // namespace palomer::devices
