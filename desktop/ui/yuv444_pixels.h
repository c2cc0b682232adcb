// Turns full-size planes (4:4:4, limited-range BT.601, as the decoders give
// them) into 32-bit pixels, bytes B, G, R, 0xFF, one pixel per sample: the
// last step of showing a picture once its planes were scaled to the window.
// Rounds as the reference conversion does to within one level; built for
// the wide vector units where the processor has them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace palomer::ui {

struct Yuv444Planes {
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  std::ptrdiff_t stride = 0;  // bytes per row, the same for the three planes
};

// Writes `width` x `height` pixels at `target`, `target_stride` bytes per
// row (rows at least 4 * width bytes, 4-byte aligned). False on a missing
// plane or a size or stride that does not fit.
bool Yuv444ToBgrx(const Yuv444Planes& planes, int width, int height, uint8_t* target, std::ptrdiff_t target_stride);

}  // namespace palomer::ui
