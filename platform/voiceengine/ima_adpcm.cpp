#include "voiceengine/ima_adpcm.h"

#include <algorithm>

namespace platform::voiceengine {
namespace {

constexpr int16_t kStepTable[kAdpcmLargestStepIndex + 1] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

}  // namespace

int16_t AdpcmState::Expand(int code) {
  const int step = kStepTable[step_index];
  int diff = step >> 3;
  if (code & 4) diff += step;
  if (code & 2) diff += step >> 1;
  if (code & 1) diff += step >> 2;
  predictor = std::clamp((code & 8) ? predictor - diff : predictor + diff, -32768, 32767);
  step_index = std::clamp(step_index + kIndexTable[code & 15], 0, kAdpcmLargestStepIndex);
  return static_cast<int16_t>(predictor);
}

int AdpcmState::Quantize(int sample) {
  int step = kStepTable[step_index];
  int diff = sample - predictor;
  int code = 0;
  if (diff < 0) {
    code = 8;
    diff = -diff;
  }
  for (int bit = 4; bit > 0; bit >>= 1) {
    if (diff >= step) {
      code |= bit;
      diff -= step;
    }
    step >>= 1;
  }
  Expand(code);
  return code;
}

std::size_t EncodeAdpcmBlock(AdpcmState* state, const int16_t* samples, std::size_t count, uint8_t* block) {
  if (!state || !samples || !block || count == 0) return 0;
  state->predictor = samples[0];
  state->step_index = std::clamp(state->step_index, 0, kAdpcmLargestStepIndex);
  block[0] = static_cast<uint8_t>(samples[0] & 0xFF);
  block[1] = static_cast<uint8_t>((samples[0] >> 8) & 0xFF);
  block[2] = static_cast<uint8_t>(state->step_index);
  block[3] = 0;
  const std::size_t bytes = AdpcmBlockBytes(count);
  for (std::size_t i = kAdpcmHeadBytes; i < bytes; ++i) {
    // Codes for samples 1, 2, ...; an odd last byte repeats the last sample.
    const std::size_t first = 1 + 2 * (i - kAdpcmHeadBytes);
    const int low = state->Quantize(samples[std::min(first, count - 1)]);
    const int high = state->Quantize(samples[std::min(first + 1, count - 1)]);
    block[i] = static_cast<uint8_t>(low | (high << 4));
  }
  return bytes;
}

std::size_t DecodeAdpcmBlock(const uint8_t* block, std::size_t length, int16_t* out, std::size_t capacity) {
  const std::size_t samples = AdpcmBlockSamples(length);
  if (!block || !out || samples == 0 || samples > capacity) return 0;
  AdpcmState s;
  s.predictor = static_cast<int16_t>(block[0] | (block[1] << 8));
  s.step_index = std::min<int>(block[2], kAdpcmLargestStepIndex);
  std::size_t n = 0;
  out[n++] = static_cast<int16_t>(s.predictor);
  for (std::size_t i = kAdpcmHeadBytes; i < length; ++i) {
    out[n++] = s.Expand(block[i] & 0x0F);
    out[n++] = s.Expand(block[i] >> 4);
  }
  return n;
}

}  // namespace platform::voiceengine
