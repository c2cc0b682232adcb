// Audio as the device codes it: G.711 (mu-law and A-law) and IMA ADPCM, each
// block behind its 4-byte head.
#include <algorithm>

#include "mkstream.h"

namespace mkstream {
namespace {

constexpr int kMuBias = 0x84;
constexpr int kMuClip = 32635;

uint8_t MuLawFromLinear(int16_t sample) {
  int s = sample;
  const int sign = s < 0 ? 0x80 : 0;
  if (sign) s = -s;
  s = std::min(s, kMuClip) + kMuBias;
  int exponent = 7;
  for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
  const int mantissa = (s >> (exponent + 3)) & 0x0F;
  return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}

int16_t LinearFromMuLaw(uint8_t code) {
  const int u = ~code & 0xFF;
  const int exponent = (u >> 4) & 0x07;
  const int magnitude = ((((u & 0x0F) << 3) + kMuBias) << exponent) - kMuBias;
  return static_cast<int16_t>((u & 0x80) ? -magnitude : magnitude);
}

uint8_t ALawFromLinear(int16_t sample) {
  int v = sample >> 3;  // 13 significant bits
  int mask = 0xD5;
  if (v < 0) {
    mask = 0x55;
    v = -v - 1;
  }
  int segment = 0;
  while (segment < 8 && v > (0x20 << segment) - 1) ++segment;
  if (segment >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  int code = segment << 4;
  code |= (segment < 2 ? (v >> 1) : (v >> segment)) & 0x0F;
  return static_cast<uint8_t>(code ^ mask);
}

int16_t LinearFromALaw(uint8_t code) {
  const int a = code ^ 0x55;
  int t = (a & 0x0F) << 4;
  const int segment = (a & 0x70) >> 4;
  if (segment == 0) {
    t += 8;
  } else {
    t += 0x108;
    if (segment > 1) t <<= segment - 1;
  }
  return static_cast<int16_t>((a & 0x80) ? t : -t);
}

constexpr int kAdpcmSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kAdpcmIndexChange[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

struct AdpcmEncoder {
  int predictor;
  int index;

  int Encode(int sample) {
    int step = kAdpcmSteps[index];
    int diff = sample - predictor;
    int code = 0;
    if (diff < 0) {
      code = 8;
      diff = -diff;
    }
    int delta = step >> 3;
    for (int bit = 4; bit > 0; bit >>= 1, step >>= 1) {
      if (diff >= step) {
        code |= bit;
        diff -= step;
        delta += step;
      }
    }
    predictor = std::clamp(predictor + ((code & 8) ? -delta : delta), -32768, 32767);
    index = std::clamp(index + kAdpcmIndexChange[code & 7], 0, 88);
    return code;
  }
};

}  // namespace

std::vector<int16_t> DecodeG711(std::span<const uint8_t> coded, bool a_law) {
  std::vector<int16_t> pcm(coded.size());
  std::transform(coded.begin(), coded.end(), pcm.begin(), a_law ? LinearFromALaw : LinearFromMuLaw);
  return pcm;
}

std::vector<uint8_t> EncodeG711(std::span<const int16_t> pcm, bool a_law) {
  std::vector<uint8_t> coded(pcm.size());
  std::transform(pcm.begin(), pcm.end(), coded.begin(), a_law ? ALawFromLinear : MuLawFromLinear);
  return coded;
}

std::vector<uint8_t> CodeAudioBlock(std::span<const int16_t> pcm, AudioCoding coding, int* adpcm_step_index) {
  std::vector<uint8_t> block;
  switch (coding) {
    case AudioCoding::kNone:
      break;
    case AudioCoding::kG711Mu:
    case AudioCoding::kG711A: {
      const std::vector<uint8_t> payload = EncodeG711(pcm, coding == AudioCoding::kG711A);
      const std::size_t words = payload.size() / 2;
      block = {0x00, 0x01, static_cast<uint8_t>(words & 0xFF), static_cast<uint8_t>((words >> 8) & 0xFF)};
      block.insert(block.end(), payload.begin(), payload.end());
      break;
    }
    case AudioCoding::kImaAdpcm: {
      if (pcm.empty()) break;
      const std::size_t pairs = (pcm.size() - 1) / 2;
      AdpcmEncoder enc{pcm[0], adpcm_step_index ? std::clamp(*adpcm_step_index, 0, 88) : 0};
      const auto first = static_cast<uint16_t>(pcm[0]);
      block = {static_cast<uint8_t>(first & 0xFF), static_cast<uint8_t>(first >> 8),
               static_cast<uint8_t>(enc.index), 0};
      for (std::size_t i = 0; i < pairs; ++i) {
        const int low = enc.Encode(pcm[1 + 2 * i]);
        const int high = enc.Encode(pcm[2 + 2 * i]);
        block.push_back(static_cast<uint8_t>(low | (high << 4)));
      }
      if (adpcm_step_index) *adpcm_step_index = enc.index;
      break;
    }
  }
  return block;
}

}  // namespace mkstream
