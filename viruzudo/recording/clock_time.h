// Six-byte clock times (year - 2000, month, day, hour, minute, second) as
// stream headers and play-status records carry them, and the times read from
// the bytes after a chunk's identifier.
#pragma once

#include <array>
#include <cstdint>

namespace viruzudo {

using ClockTime = std::array<uint8_t, 6>;

// Month 1..12, day 1..31, hour at most 23, minute and second below 60.
bool IsValidClockTime(const ClockTime& t);
// Seconds by the local-time conversion (daylight saving as the C library
// says, an hour taken off while it is in force).
int64_t ClockSeconds(const ClockTime& t);
// Full form, from the first 10 bytes at a chunk: year, month, day, hour,
// minute and second in binary-coded decimal.
ClockTime FullChunkTime(const uint8_t* chunk);
// Short form: sets only hour, minute and second from bytes 8..10.
void ShortChunkTime(const uint8_t* chunk, ClockTime& t);
// Bytes needed at a chunk by the two forms.
inline constexpr int kChunkTimeBytes = 11;

}  // namespace viruzudo
