// Decoded pictures (YUV 4:2:0, BT.601 limited range) to the RGB forms the
// display and snapshots need: 24-bit pixels (B, G, R bytes) and 16-bit 5-6-5
// pixels, and to packed YUY2. Integer tables with 16 fractional bits and a
// clipping table, built once per process; no floating point and no division
// per pixel.
//
// Rounding: the luma table carries half of the last fractional step
// (32768), so each colour is rounded to nearest rather than cut; black
// (16, 128, 128) gives 0, 0, 0 and white (235, 128, 128) gives 255, 255, 255.
#pragma once

#include <cstddef>
#include <cstdint>

#include "viruzudo/planar_picture.h"

namespace viruzudo {

struct ColourTables {
  int32_t luma[256];     // 76309 * (y - 16) + 32768
  int32_t v_red[256];    // 104597 * (v - 128)
  int32_t v_green[256];  // 53279 * (v - 128)
  int32_t u_green[256];  // 25675 * (u - 128)
  int32_t u_blue[256];   // 132201 * (u - 128)
  uint8_t clip[1024];    // index k + 384, k = -384..639, clamped to 0..255
  uint16_t red565[256], green565[256], blue565[256];
};

// The process-wide tables, built on first use.
const ColourTables& BuildColourTables();

struct Rgb {
  uint8_t r, g, b;
};
Rgb YuvToRgb(uint8_t y, uint8_t u, uint8_t v);

enum class RowOrder { kTopDown, kBottomUp };

// 24-bit pixels, bytes B, G, R; `stride` bytes from one destination row to
// the next in memory (at least 3 * width). Bottom-up: the first picture row
// becomes the last destination row, as a device-independent bitmap holds it.
void Yuv420ToRgb24(const PlanarPicture& picture, uint8_t* destination, std::ptrdiff_t stride, RowOrder order);

// 16-bit 5-6-5 pixels, rows top-down, `stride` pixels apart.
void Yuv420ToRgb565(const PlanarPicture& picture, uint16_t* destination, std::ptrdiff_t stride);

// A 5-6-5 pixel back to 24 bits: B = (p & 0x1F) * 8, G = ((p >> 5) & 0x3F) * 4, R = (p >> 11) * 8.
inline void Unpack565(uint16_t p, uint8_t* bgr) {
  bgr[0] = static_cast<uint8_t>((p & 0x1F) * 8);
  bgr[1] = static_cast<uint8_t>(((p >> 5) & 0x3F) * 4);
  bgr[2] = static_cast<uint8_t>((p >> 11) * 8);
}

// Packed YUY2 (Y0 U Y1 V per pair of pixels), rows top-down, `stride` bytes
// apart (at least 2 * width rounded up to even); each chroma row serves two
// picture rows. An odd last column repeats its luma sample.
void PackYuy2(const PlanarPicture& picture, uint8_t* destination, std::ptrdiff_t stride);

}  // namespace viruzudo
