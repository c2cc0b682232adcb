#include "viruzudo/ima_adpcm.h"

#include <algorithm>

namespace viruzudo {
namespace {

constexpr int16_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct State {
  int predictor;
  int index;
  int16_t Next(int code) {
    const int step = kStepTable[index];
    int diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    predictor = std::clamp((code & 8) ? predictor - diff : predictor + diff, -32768, 32767);
    index = std::clamp(index + kIndexTable[code], 0, 88);
    return static_cast<int16_t>(predictor);
  }
};

}  // namespace

std::size_t DecodeAdpcmBlock(const uint8_t* block, int length, int16_t* out) {
  if (!block || !out || length < kAdpcmHeadBytes) return 0;
  State s{static_cast<int16_t>(block[0] | (block[1] << 8)), std::min<int>(block[2], 88)};
  std::size_t n = 0;
  out[n++] = static_cast<int16_t>(s.predictor);
  for (int i = kAdpcmHeadBytes; i < length; ++i) {
    out[n++] = s.Next(block[i] & 0x0F);
    out[n++] = s.Next(block[i] >> 4);
  }
  return n;
}

}  // namespace viruzudo
