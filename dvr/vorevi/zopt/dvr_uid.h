// The 9-byte device identifier: "DVR" and the six bytes of the device's
// hardware address, read through two configuration calls.
#pragma once

#include "vorevi/zopt/zopt_engine.h"

namespace zopt {

inline constexpr int kDvrUidLength = 9;

// Reads the device information, then the record of the interface it names,
// and writes the identifier to id: the caller's length bytes are cleared
// first and *length becomes 9. A length below 9 is refused before anything
// is sent.
int GetDvrUid(const ZoptTarget& target, unsigned char* id, int* length);

}  // namespace zopt
