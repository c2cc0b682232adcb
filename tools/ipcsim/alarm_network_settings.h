// What the camera holds, out of the box, in its alarm, e-mail, network and
// picture settings: values a camera could really report, different in
// every field and on every channel, so a client that shows one field in the
// place of another, or one channel's value for another's, is caught.
#pragma once

#include <cstdint>
#include <vector>

namespace ipcsim {

// Fills the fields of `rec` (the record of `get_code` for `channel`, its
// size word and number already in place) when the code is one of these
// settings; other records are left as they are.
void SeedAlarmAndNetworkSettings(uint32_t get_code, int channel, bool nvr, std::vector<uint8_t>& rec);

}  // namespace ipcsim
