/*
 * Turns digits into a number that cannot pass the caller's max. Both parsers feed their digits to
 * Accumulate, which checks before it multiplies. At a foreign character ParseLeadingDecimal stops
 * and keeps what it has, while ParseUnsignedWord refuses the whole text.
 */
#include "modules/vscp/dataproc/bounded_number.h"

namespace vscp {
namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Larger than the bases 8, 10 and 16, so the caller's comparison with the base refuses it.
  return 99;
}

// Accumulates one digit; false when the value would pass max.
bool Accumulate(uint64_t& value, unsigned base, int digit, uint64_t max) {
  const auto d = static_cast<uint64_t>(digit);
  // With max 255 and base 10, value 25 takes digit 5 (250 / 10 = 25) but not 6 (249 / 10 = 24).
  if (d > max || value > (max - d) / base) return false;  // d > max: the subtraction would wrap
  value = value * base + static_cast<uint64_t>(digit);
  return true;
}

}  // namespace

std::optional<uint64_t> ParseLeadingDecimal(std::string_view text, uint64_t max) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (!Accumulate(value, 10, text[i] - '0', max)) return std::nullopt;
  }
  return value;
}

std::optional<uint64_t> ParseUnsignedWord(std::string_view text, uint64_t max) {
  unsigned base = 10;
  // A bare "0x" is too short for this branch; it is read as octal and refused at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && text[0] == '0') {
    base = 8;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    const int d = DigitValue(c);
    if (d >= static_cast<int>(base) || !Accumulate(value, base, d, max)) return std::nullopt;
  }
  return value;
}

}  // namespace vscp
