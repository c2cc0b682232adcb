// IMA ADPCM blocks as devices send them: int16 first sample (little-endian),
// step index, one unused byte, then two 4-bit codes a byte, low nibble first.
// A block of L bytes gives 2 * (L - 4) + 1 samples, the first one the head's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace viruzudo {

inline constexpr int kAdpcmHeadBytes = 4;

// Samples a block of `length` bytes gives; 0 for a block shorter than its head.
inline std::size_t AdpcmSamples(int length) {
  return length < kAdpcmHeadBytes ? 0 : 2 * static_cast<std::size_t>(length - kAdpcmHeadBytes) + 1;
}

// Decodes one block into `out` (AdpcmSamples(length) samples); the number
// of samples written. A step index above 88 in the head counts as 88.
std::size_t DecodeAdpcmBlock(const uint8_t* block, int length, int16_t* out);

}  // namespace viruzudo
