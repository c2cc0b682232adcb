// What the camera holds, out of the box, in its encoding, recording, clock,
// time-server and PTZ settings, and in the fields of its accounts that no
// login touches: values a camera could really report, different in every
// field, on every channel and every stream kind, so a client that shows one
// field in the place of another, or one channel's value for another's, is
// caught. Bytes the camera keeps for itself stay as the store's default
// pattern.
#pragma once

#include <cstdint>
#include <vector>

namespace ipcsim {

// Fills the fields of `rec` (the record of `get_code` for `channel` and
// stream `kind`, its size word and numbers already in place) when the code
// is one of these settings; other records are left as they are.
void SeedVideoRecordAndClockSettings(uint32_t get_code, int channel, uint32_t kind, std::vector<uint8_t>& rec);

// Fills the account bytes the camera keeps behind the rights (87..163)
// with values of account `index`.
void SeedAccountExtras(int index, std::vector<uint8_t>& rec);

}  // namespace ipcsim
