// The 32-byte motion area mask of a channel and the row masks of the area
// selector: bit n = row x stride + column, bit (n mod 8) of byte n / 8. The
// stride is the variant's column count (15 on DVRs, 20 on cameras); bits of
// 12 rows are read, whatever the grid's row count, and only the grid's rows
// and columns are written back, every other bit zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace palomer::config {

inline constexpr int kMotionMaskBytes = 32;
inline constexpr int kMotionRows = 12;

using MotionMask = std::array<std::uint8_t, kMotionMaskBytes>;
using MotionRows = std::array<std::uint32_t, kMotionRows>;

// Row masks from a mask (stride 1..20; others give no rows).
MotionRows MotionMaskToRows(const MotionMask& mask, int stride);
// A mask from row masks within `columns` x `rows` of the grid.
MotionMask MotionRowsToMask(const MotionRows& rows_in, int stride, int columns, int rows);

// A 24-bit BMP file of a snapshot given as tight bottom-up rows of B, G, R
// bytes, its rows padded to 4 bytes. A picture whose file would exceed
// `max_bytes` is thinned by a whole step until it fits. Empty when the
// pixels do not match the size or the size is 0.
std::vector<std::uint8_t> SnapshotBmp(const std::vector<std::uint8_t>& pixels, unsigned width, unsigned height,
                                      std::size_t max_bytes);

}  // namespace palomer::config
