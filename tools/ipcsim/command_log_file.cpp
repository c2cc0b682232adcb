/*
 * Turns one command into a line of hex text, byte by byte, masking the payload ranges that a table
 * lists by command code.
 */
#include "command_log_file.h"

#include <cstdio>

namespace ipcsim {
namespace {

struct Secret {
  uint32_t code;
  std::size_t at;
  std::size_t width;
};
constexpr Secret kSecrets[] = {
    {0x1000001E, 40, 32}, {293, 40, 32},   // user accounts
    {0x10000025, 68, 32}, {300, 68, 32},   // e-mail account
};

// The range is half-open and counted from the payload's start, without the frame header: with `at`
// 40 and width 32, offsets 40 to 71 are masked and 72 is not.
bool Hidden(uint32_t code, std::size_t offset) {
  for (const Secret& s : kSecrets)
    if (s.code == code && offset >= s.at && offset < s.at + s.width) return true;
  return false;
}

}  // namespace

std::string CommandLogLine(uint32_t code, uint32_t result, const std::vector<uint8_t>& payload) {
  char head[64];
  std::snprintf(head, sizeof head, "code=0x%08X result=%u payload=", code, result);
  std::string line = head;
  line.reserve(line.size() + payload.size() * 2 + 1);
  for (std::size_t i = 0; i < payload.size(); ++i) {
    if (Hidden(code, i)) {
      line += "**";
      continue;
    }
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", payload[i]);
    line += hex;
  }
  line += '\n';
  return line;
}

}  // namespace ipcsim
