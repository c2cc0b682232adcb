#include "p2p_client/ioctrl_types.h"

namespace jwnet::p2p_client {

uint32_t IoctrlTypeFor(uint32_t code) {
  // Data operations.
  if ((code >= 1 && code <= 14) || code == 32) return 0xFF000000u + code;
  // Configuration sets, but for three codes the device has no type for.
  if (code >= 257 && code <= 306 && code != 260 && code != 262 && code != 283) return 0xFF002000u + (code - 256);
  // PTZ and device control.
  if ((code >= 4097 && code <= 4121 && code != 4116) || code == 4132) return 0xFF001000u + (code - 4096);
  // Configuration gets.
  if ((code >= 0x10000001u && code <= 0x1000000Fu) || (code >= 0x1000001Cu && code <= 0x1000002Au))
    return 0xFF003000u + (code & 0xFFu);
  if (code >= 0x10000010u && code <= 0x1000001Bu) return 0xFF003200u + (code - 0x10000010u);
  if (code == 0x10000132u) return 0xFF003132u;
  return 0;
}

}  // namespace jwnet::p2p_client
