// The fixed tables of the snapshot JPEG encoder: the base quantisation tables
// and their scaling by quality, the zigzag order, the reciprocal tables the
// quantiser multiplies by, and the four standard Huffman tables with the
// codes derived from them.
#pragma once

#include <array>
#include <cstdint>

namespace kvplayer::jpeg {

inline constexpr int kMinQuality = 1;
inline constexpr int kMaxQuality = 100;

// The T.81 zigzag sequence: natural (row-major) index of each zigzag place.
extern const std::array<uint8_t, 64> kZigzag;

// Quantisation table (natural order) of a quality 1..100.
std::array<uint8_t, 64> LuminanceQuant(int quality);
std::array<uint8_t, 64> ChrominanceQuant(int quality);

// Reciprocal tables (natural order): 1024 / (Q[i] a(u) a(v)), rounded.
const std::array<int32_t, 64>& LuminanceReciprocal(int quality);
const std::array<int32_t, 64>& ChrominanceReciprocal(int quality);

struct HuffmanSpec {
  std::array<uint8_t, 16> bits;  // codes of each length 1..16
  const uint8_t* values;
  int count;
};
extern const HuffmanSpec kDcLuminance, kDcChrominance, kAcLuminance, kAcChrominance;

struct HuffmanCode {
  uint16_t code = 0;
  uint8_t length = 0;  // 0: the symbol has no code
};
// Codes by symbol (DC: 12 categories; AC: run x 16 + size, 256 entries).
const std::array<HuffmanCode, 256>& Codes(const HuffmanSpec& spec);

}  // namespace kvplayer::jpeg
