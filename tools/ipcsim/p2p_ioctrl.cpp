/*
 * Turns an I/O-control type into its command code: the upper three bytes choose a block, the low
 * byte a command within it, and gaps yield nothing.
 */
#include "p2p_ioctrl.h"

namespace ipcsim {

std::optional<uint32_t> CommandForIoctrl(uint32_t type) {
  if ((type & 0xFFFF0000u) != 0xFF000000u) return std::nullopt;
  const uint32_t low = type & 0xFFu;
  switch (type & 0xFFFFFF00u) {
    case 0xFF000000u:  // data operations
      if ((low >= 1 && low <= 14) || low == 32) return low;
      break;
    case 0xFF002000u:  // configuration sets (none for 260, 262 and 283)
      // 0xFF002005 gives 261, for example.
      if (low >= 1 && low <= 50 && low != 4 && low != 6 && low != 27) return 256 + low;
      break;
    case 0xFF001000u:  // PTZ and device control (none for 4116)
      if ((low >= 1 && low <= 25 && low != 20) || low == 36) return 4096 + low;
      break;
    case 0xFF003000u:  // configuration gets
      if ((low >= 0x01 && low <= 0x0F) || (low >= 0x1C && low <= 0x2A)) return 0x10000000u + low;
      break;
    case 0xFF003200u:
      // Fills the codes between the two get ranges above: 0x10000010 to 0x1000001B.
      if (low <= 0x0B) return 0x10000010u + low;
      break;
    case 0xFF003100u:
      if (low == 0x32) return 0x10000132u;
      break;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace ipcsim
