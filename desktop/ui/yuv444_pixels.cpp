#include "ui/yuv444_pixels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace palomer::ui {

namespace {

// Limited-range BT.601 to full-range RGB, scaled by 2^16.
constexpr int kLuma = 76309;      // 255 / 219
constexpr int kVToRed = 104597;   // 1.402 * 255 / 224
constexpr int kUToGreen = 25675;  // 0.344 * 255 / 224
constexpr int kVToGreen = 53279;  // 0.714 * 255 / 224
constexpr int kUToBlue = 132201;  // 1.772 * 255 / 224

inline int Level(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

// Built twice, for AVX2 and for any x86-64, and picked when the program is
// loaded (processors with 512-bit vectors take RowWidest below). Under
// ThreadSanitizer that pick would run before the sanitizer's runtime is up
// and crash, so such builds keep the plain one.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define PALOMER_WIDE_AND_PLAIN __attribute__((target_clones("avx2", "default")))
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

#if defined(__x86_64__)
// Row with 512-bit vectors, 32 pixels at a time, giving the same bytes: the
// products above split as 76309 = 2^16 + 10773, 104597 = 2 * 2^16 - 26475,
// -53279 = -2^16 + 12257 and 132201 = 2 * 2^16 + 1129, so each colour is
// y' + k * chroma (k = 2, -1 or 2) plus a rest shifted down by 16 that
// 16-bit multiply-adds work out exactly (y' = y - 16, chroma less 128):
//   red   = y' + 2 cr + ((10773 y' - 26475 cr + 2^15) >> 16)
//   green = y' - cr + ((10773 y' - 25675 cb + 12257 cr + 2^15) >> 16)
//   blue  = y' + 2 cb + ((10773 y' + 1129 cb + 2^15) >> 16)
// The pairs (y', cr), (y', cb) and (cr, 2) meet their factors in 32-bit
// lanes; the unpacks work within each 128-bit quarter and the packs undo
// them, the saturating narrowing is the clamp, and the last two steps put
// the quarters' pixels in order.
#define PALOMER_ROW_WIDEST __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))
// The compiler's own 512-bit intrinsics leave lanes undefined on purpose and
// then warn about them.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
static_assert(kLuma == (1 << 16) + 10773 && kVToRed == (2 << 16) - 26475 && kVToGreen == (1 << 16) - 12257 &&
                  kUToBlue == (2 << 16) + 1129 && kUToGreen == 25675,
              "the factors of the 512-bit build fit in 16 bits");

// The rest of each of 32 pixels: (a * first + b * second + add) >> 16 of
// the pairs (a, b), as 16-bit values in the pixels' order (`add_lo` for
// the pairs the low unpack makes, `add_hi` for the high one's).
PALOMER_ROW_WIDEST inline __m512i Rest(__m512i a, __m512i b, __m512i factors, __m512i add_lo,
                                       __m512i add_hi) {
  const __m512i lo = _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi16(a, b), factors), add_lo);
  const __m512i hi = _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpackhi_epi16(a, b), factors), add_hi);
  return _mm512_packs_epi32(_mm512_srai_epi32(lo, 16), _mm512_srai_epi32(hi, 16));
}

// 32 samples less `less`, as 16-bit values (those `take` leaves out read
// as 0, and nothing past them is read).
PALOMER_ROW_WIDEST inline __m512i Widened(const uint8_t* at, __mmask32 take, __m512i less) {
  return _mm512_sub_epi16(_mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(take, at)), less);
}

// `first` and `second` in each 32-bit lane, first lowest.
PALOMER_ROW_WIDEST inline __m512i Factors(int16_t first, int16_t second) {
  return _mm512_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16 |
                                                static_cast<uint16_t>(first)));
}

PALOMER_ROW_WIDEST inline __m512i Clamped(__m512i v) {
  return _mm512_min_epi16(_mm512_max_epi16(v, _mm512_setzero_si512()), _mm512_set1_epi16(255));
}

PALOMER_ROW_WIDEST void RowWidest(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t* out,
                                  int width) {
  const __m512i sixteen = _mm512_set1_epi16(16), half = _mm512_set1_epi16(128), two = _mm512_set1_epi16(2);
  const __m512i round = _mm512_set1_epi32(1 << 15);
  constexpr int kOne = 1 << 16;
  const __m512i to_red = Factors(kLuma - kOne, kVToRed - 2 * kOne);
  const __m512i to_green = Factors(kLuma - kOne, -kUToGreen);
  const __m512i to_blue = Factors(kLuma - kOne, kUToBlue - 2 * kOne);
  const __m512i cr_to_green = Factors(kOne - kVToGreen, 1 << 14);  // with (cr, 2): 12257 cr + 2^15
  const __m512i opaque = _mm512_set1_epi16(static_cast<int16_t>(0xFF00));
  const __m512i first = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
  const __m512i second = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
  for (int x = 0; x < width; x += 32) {
    // The last pixels of a row, fewer than 32, are read and written under masks.
    const int n = width - x < 32 ? width - x : 32;
    const __mmask32 take = n == 32 ? ~__mmask32{0} : (__mmask32{1} << n) - 1;
    const __m512i luma = Widened(y + x, take, sixteen);
    const __m512i cb = Widened(u + x, take, half), cr = Widened(v + x, take, half);
    // 12257 cr + 2^15 of each pixel, for green.
    const __m512i cr_lo = _mm512_madd_epi16(_mm512_unpacklo_epi16(cr, two), cr_to_green);
    const __m512i cr_hi = _mm512_madd_epi16(_mm512_unpackhi_epi16(cr, two), cr_to_green);
    const __m512i luma_2cr = _mm512_add_epi16(luma, _mm512_add_epi16(cr, cr));
    const __m512i luma_2cb = _mm512_add_epi16(luma, _mm512_add_epi16(cb, cb));
    const __m512i r = _mm512_add_epi16(Rest(luma, cr, to_red, round, round), luma_2cr);
    const __m512i g = _mm512_add_epi16(Rest(luma, cb, to_green, cr_lo, cr_hi), _mm512_sub_epi16(luma, cr));
    const __m512i b = _mm512_add_epi16(Rest(luma, cb, to_blue, round, round), luma_2cb);
    // Bytes B, G in one 16-bit value, R, 0xFF in the other.
    const __m512i bg = _mm512_or_si512(Clamped(b), _mm512_slli_epi16(Clamped(g), 8));
    const __m512i rx = _mm512_or_si512(Clamped(r), opaque);
    const __m512i low = _mm512_unpacklo_epi16(bg, rx), high = _mm512_unpackhi_epi16(bg, rx);
    const __m512i pixels[2] = {_mm512_permutex2var_epi64(low, first, high),
                               _mm512_permutex2var_epi64(low, second, high)};
    _mm512_mask_storeu_epi32(out + x, static_cast<__mmask16>(take), pixels[0]);
    _mm512_mask_storeu_epi32(out + x + 16, static_cast<__mmask16>(take >> 16), pixels[1]);
  }
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

using RowBuild = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint32_t*, int);

// The widest build the processor runs.
RowBuild PickRow() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")) return RowWidest;
#endif
  return Row;
}

}  // namespace

bool Yuv444ToBgrx(const Yuv444Planes& planes, int width, int height, uint8_t* target, std::ptrdiff_t target_stride) {
  if (!planes.y || !planes.u || !planes.v || !target || width < 1 || height < 1) return false;
  if (planes.stride < width || target_stride < 4 * static_cast<std::ptrdiff_t>(width) || target_stride % 4 != 0 ||
      reinterpret_cast<uintptr_t>(target) % 4 != 0)
    return false;
  static const RowBuild row_build = PickRow();
  for (int row = 0; row < height; ++row) {
    const std::ptrdiff_t in = row * planes.stride;
    auto* out = reinterpret_cast<uint32_t*>(target + row * target_stride);
    row_build(planes.y + in, planes.u + in, planes.v + in, out, width);
  }
  return true;
}

}  // namespace palomer::ui
