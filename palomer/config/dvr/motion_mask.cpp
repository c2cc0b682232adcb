/*
 * Repacks motion areas between a packed bit string and one 32-bit word per row, and separately
 * wraps raw picture rows in a BMP file. The functions keep no state; unusable input gives an
 * all-zero or empty result instead of an error.
 */
#include "config/dvr/motion_mask.h"

namespace palomer::config {

MotionRows MotionMaskToRows(const MotionMask& mask, int stride) {
  MotionRows rows{};
  // The rows must fit the 256 bits of the mask: stride 21 needs 252 and passes, stride 22 would
  // need 264 and index past the array.
  if (stride < 1 || stride * kMotionRows > kMotionMaskBytes * 8) return rows;
  // With stride 15, n = 31 is bit 7 of byte 3 and becomes column 1 of row 2.
  for (int n = 0; n < kMotionRows * stride; ++n)
    if (mask[static_cast<std::size_t>(n / 8)] & (1u << (n % 8))) rows[static_cast<std::size_t>(n / stride)] |= 1u << (n % stride);
  return rows;
}

MotionMask MotionRowsToMask(const MotionRows& rows_in, int stride, int columns, int rows) {
  MotionMask mask{};
  if (stride < 1 || stride * kMotionRows > kMotionMaskBytes * 8) return mask;
  // A column at or beyond the stride would land in the next row's bits. Negative counts skip the
  // loops and give an empty mask.
  if (columns > stride) columns = stride;
  if (rows > kMotionRows) rows = kMotionRows;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      if (rows_in[static_cast<std::size_t>(r)] & (1u << c)) {
        const int n = r * stride + c;
        mask[static_cast<std::size_t>(n / 8)] |= static_cast<std::uint8_t>(1u << (n % 8));
      }
  return mask;
}

namespace {

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v);
  Put16(b, at + 2, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> SnapshotBmp(const std::vector<std::uint8_t>& pixels, unsigned width, unsigned height,
                                      std::size_t max_bytes) {
  constexpr std::size_t kHeaders = 54;
  if (width == 0 || height == 0 || pixels.size() != std::size_t{width} * height * 3) return {};
  std::size_t step = 1;
  std::size_t out_w = width, out_h = height, stride = 0;
  // For 100 x 50 pixels and a limit of 4000, step 1 needs 15054 bytes; step 2 gives 50 x 25, rows
  // padded from 150 to 152 bytes, and 3854 in all.
  for (;; ++step) {
    out_w = (width + step - 1) / step;
    out_h = (height + step - 1) / step;
    stride = (out_w * 3 + 3) & ~std::size_t{3};
    if (kHeaders + stride * out_h <= max_bytes) break;
    // A 1 x 1 picture takes 58 bytes and cannot shrink further, so this ends the search for
    // smaller limits.
    if (out_w == 1 && out_h == 1) return {};
  }
  const std::size_t image = stride * out_h;
  std::vector<std::uint8_t> bmp(kHeaders + image, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  Put32(bmp, 2, static_cast<std::uint32_t>(bmp.size()));
  Put32(bmp, 10, kHeaders);
  Put32(bmp, 14, 40);
  Put32(bmp, 18, static_cast<std::uint32_t>(out_w));
  Put32(bmp, 22, static_cast<std::uint32_t>(out_h));
  Put16(bmp, 26, 1);
  Put16(bmp, 28, 24);
  Put32(bmp, 34, static_cast<std::uint32_t>(image));
  // Bottom-up rows in, bottom-up rows out: row y of the file is row y * step.
  for (std::size_t y = 0; y < out_h; ++y)
    for (std::size_t x = 0; x < out_w; ++x) {
      // Sizes were rounded up, so the last sample stays inside: width 5 at step 2 reads columns 0,
      // 2 and 4.
      const std::uint8_t* src = pixels.data() + ((y * step) * width + x * step) * 3;
      std::uint8_t* dst = bmp.data() + kHeaders + y * stride + x * 3;
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
    }
  return bmp;
}

}  // namespace palomer::config
