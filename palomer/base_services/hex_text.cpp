/*
 * Reads at most two hexadecimal characters into one byte.
 */
#include "base_services/hex_text.h"

namespace palomer {

unsigned char HexTextToByte(std::string_view text) {
  int digits[2] = {0, 0};
  int digit = 0;
  for (std::size_t i = 0; i < text.size() && i < 2; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    // `digit` carries over when no branch matches: "7x" gives 0x77, and "A" alone gives 0xA0.
    digits[i] = digit;
  }
  return static_cast<unsigned char>((digits[0] << 4) + digits[1]);
}

}  // namespace palomer
