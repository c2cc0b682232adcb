// IMA ADPCM blocks in the form devices send and take them: int16 first
// sample (little-endian), step index, one unused byte (written 0), then two
// 4-bit codes a byte, low nibble first. A block of L bytes holds
// 2 * (L - 4) + 1 samples, the first one the head's sample.
//
// The coder is written here rather than taken from a codec library: those
// make blocks of power-of-two sizes only, and a 20 ms block of 160 samples
// is 84 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::voiceengine {

inline constexpr int kAdpcmHeadBytes = 4;
inline constexpr int kAdpcmLargestStepIndex = 88;

// Samples a block of `length` bytes holds; 0 for a block shorter than its head.
inline std::size_t AdpcmBlockSamples(std::size_t length) {
  return length < kAdpcmHeadBytes ? 0 : 2 * (length - kAdpcmHeadBytes) + 1;
}
// Bytes of the block that holds `samples` samples (an even count of samples
// after the first is padded with one code).
inline std::size_t AdpcmBlockBytes(std::size_t samples) {
  return samples == 0 ? 0 : kAdpcmHeadBytes + samples / 2;
}

// One channel's coder state: the predicted sample and the step index.
struct AdpcmState {
  int predictor = 0;
  int step_index = 0;

  // Takes one code and gives the next sample.
  int16_t Expand(int code);
  // The code that brings the predictor nearest to `sample`; the state moves
  // on as the decoder's will.
  int Quantize(int sample);
};

// Encodes `count` samples (at least 1) into one block of
// AdpcmBlockBytes(count) bytes; the step index carries on in `state` from
// block to block. The bytes written.
std::size_t EncodeAdpcmBlock(AdpcmState* state, const int16_t* samples, std::size_t count, uint8_t* block);

// Decodes one block into `out`, which has room for `capacity` samples; a
// step index above 88 in the head counts as 88. The samples written (0 when
// the block is shorter than its head or `out` has too little room).
std::size_t DecodeAdpcmBlock(const uint8_t* block, std::size_t length, int16_t* out, std::size_t capacity);

}  // namespace platform::voiceengine
