// Bounded parsing of the numbers a peer writes into a message: lengths,
// counts, status words and return codes. A number that does not fit the
// bound is refused instead of wrapping.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vscp {

// Reads decimal digits at the start of text (after leading spaces and tabs)
// as far as they go. No digits gives 0. A value above max gives nullopt.
std::optional<uint64_t> ParseLeadingDecimal(std::string_view text, uint64_t max);

// Reads the whole of text as an unsigned number in C notation: hexadecimal
// after "0x" or "0X", octal after a leading 0, decimal otherwise. Anything
// but digits of that base, an empty text or a value above max gives nullopt.
std::optional<uint64_t> ParseUnsignedWord(std::string_view text, uint64_t max);

}  // namespace vscp
