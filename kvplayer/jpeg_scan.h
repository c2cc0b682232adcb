// The entropy-coded scan of a snapshot: 16 x 16 MCUs of four Y blocks, one
// Cb and one Cr block, each shifted by 128, transformed by the integer AAN
// DCT, quantised by reciprocal multiplication and Huffman coded, with FF
// bytes stuffed and the last byte padded with 1-bits.
#pragma once

#include <cstdint>
#include <vector>

#include "jpeg_planes.h"

namespace kvplayer::jpeg {

// The forward DCT, in place, rows then columns (output scaled by 8 a(u) a(v)).
void ForwardDct(int32_t block[64]);

// Appends the scan of the planes at a quality 1..100 to `out`.
void EncodeScan(const Planes& planes, int quality, std::vector<uint8_t>* out);

}  // namespace kvplayer::jpeg
