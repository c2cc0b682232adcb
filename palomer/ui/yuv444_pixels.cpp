#include "ui/yuv444_pixels.h"

namespace palomer::ui {

namespace {

// Limited-range BT.601 to full-range RGB, scaled by 2^16.
constexpr int kLuma = 76309;      // 255 / 219
constexpr int kVToRed = 104597;   // 1.402 * 255 / 224
constexpr int kUToGreen = 25675;  // 0.344 * 255 / 224
constexpr int kVToGreen = 53279;  // 0.714 * 255 / 224
constexpr int kUToBlue = 132201;  // 1.772 * 255 / 224

inline int Level(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

// Built three times, for 512-bit vectors (x86-64-v4), for AVX2 and for any
// x86-64, and picked when the program is loaded. Under ThreadSanitizer that
// pick would run before the sanitizer's runtime is up and crash, so such
// builds keep the plain one.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define PALOMER_WIDE_AND_PLAIN __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define PALOMER_WIDE_AND_PLAIN
#endif

// One row; a plain loop the compiler turns into vector code (32-bit lanes,
// no lookups, no branches once the clamps become min/max).
PALOMER_WIDE_AND_PLAIN void Row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t* out,
                                int width) {
  for (int x = 0; x < width; ++x) {
    const int luma = (y[x] - 16) * kLuma + (1 << 15);
    const int cb = u[x] - 128, cr = v[x] - 128;
    const int red = Level((luma + cr * kVToRed) >> 16);
    const int green = Level((luma - cb * kUToGreen - cr * kVToGreen) >> 16);
    const int blue = Level((luma + cb * kUToBlue) >> 16);
    out[x] = static_cast<uint32_t>(blue) | static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(red) << 16 |
             0xFF000000u;
  }
}

}  // namespace

bool Yuv444ToBgrx(const Yuv444Planes& planes, int width, int height, uint8_t* target, std::ptrdiff_t target_stride) {
  if (!planes.y || !planes.u || !planes.v || !target || width < 1 || height < 1) return false;
  if (planes.stride < width || target_stride < 4 * static_cast<std::ptrdiff_t>(width) || target_stride % 4 != 0 ||
      reinterpret_cast<uintptr_t>(target) % 4 != 0)
    return false;
  for (int row = 0; row < height; ++row) {
    const std::ptrdiff_t in = row * planes.stride;
    Row(planes.y + in, planes.u + in, planes.v + in, reinterpret_cast<uint32_t*>(target + row * target_stride), width);
  }
  return true;
}

}  // namespace palomer::ui
