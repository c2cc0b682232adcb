// The camera's command log for a person to read (--log FILE): one line per
// command, "code=0x... result=N payload=<hex>", with the password fields of
// the records that hold one (user accounts at byte 40, e-mail at byte 68,
// 32 bytes each) written as "**" per byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ipcsim {

std::string CommandLogLine(uint32_t code, uint32_t result, const std::vector<uint8_t>& payload);

}  // namespace ipcsim
