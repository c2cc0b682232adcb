// Snapshots of a live decoder's picture and the 24-bit BMP files they are
// saved in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "viruzudo/stream_decoder_manager.h"

namespace viruzudo {

inline constexpr std::size_t kBmpHeadersBytes = 54;

// The last picture of the player in the lowest occupied slot as 24-bit
// pixels, rows top-down, or bottom-up with flip 1 (any other flip keeps
// top-down). 0, or 0x80FF0000 without a picture (width = height = 0), or
// 0x80060000 when the picture does not fit `capacity` (its size is given).
int32_t CaptureVideoImage(StreamDecoderManager& manager, uint8_t* rgb, std::size_t capacity, unsigned* width,
                          unsigned* height, int flip);

// Swaps row i with row height - 1 - i.
void FlipRows(uint8_t* rgb, unsigned width, unsigned height);

// Bytes of one BMP row of `width` 24-bit pixels: padded to a multiple of 4.
inline std::size_t BmpRowBytes(int width) { return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3}; }

// Writes `rgb` (tight rows of B, G, R) as a 24-bit BMP file, each row padded
// to 4 bytes: 0, 0x80060000 for bad arguments, 0x80020005 when the file
// cannot be written.
int32_t SaveBmpFile(const char* path, const uint8_t* rgb, int width, int height);

}  // namespace viruzudo
