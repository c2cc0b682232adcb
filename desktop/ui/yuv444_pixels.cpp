#include "ui/yuv444_pixels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstddef>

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
// loaded (processors with AVX2 take RowWide or RowWidest below, and RowWide
// leaves the last pixels of each row, fewer than 16, to this one). Under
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

// The builds with vectors of 16-bit values below are GCC's: they leave a
// part of their work to templates built for no particular instructions and
// taken inline, which clang refuses; there Row serves.
#if defined(__x86_64__) && !defined(__clang__)
#define PALOMER_ROW_VECTORS 1
#else
#define PALOMER_ROW_VECTORS 0
#endif

#if PALOMER_ROW_VECTORS
// Rows with vectors of 16-bit values, 16 pixels at a time in 256-bit
// registers (RowWide) or 32 in 512-bit ones (RowWidest), giving the same
// bytes as Row: the products above split as 76309 = 2^16 + 10773,
// 104597 = 2 * 2^16 - 26475, -53279 = -2^16 + 12257 and
// 132201 = 2 * 2^16 + 1129, so each colour is y' + k * chroma (k = 2, -1 or
// 2) plus a rest shifted down by 16 that 16-bit multiply-adds work out
// exactly (y' = y - 16, chroma less 128):
//   red   = y' + 2 cr + ((10773 y' - 26475 cr + 2^15) >> 16)
//   green = y' - cr + ((10773 y' - 25675 cb + 12257 cr + 2^15) >> 16)
//   blue  = y' + 2 cb + ((10773 y' + 1129 cb + 2^15) >> 16)
// The pairs (y', cr), (y', cb) and (cr, 2) meet their factors in 32-bit
// lanes; the unpacks work within each 128-bit quarter and the packs undo
// them, and the saturating narrowing is the clamp. The compiler's own build
// of Row keeps a 32-bit lane a pixel and multiplies in 32 bits, several
// times slower. Colours() is written once for both widths: the steps that
// differ by width are the four overloads below it, the rest is the
// compiler's vector arithmetic, and both builds take all of it inline.
#define PALOMER_ROW_WIDE __attribute__((target("avx2"), flatten))
#define PALOMER_ROW_WIDEST __attribute__((target("avx2,avx512f,avx512bw,avx512vl"), flatten))
#define PALOMER_ROW_WIDEST_STEP __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))
// The compiler's own 512-bit intrinsics leave lanes undefined on purpose and
// then warn about them. It also warns that the steps of each width give
// their vectors differently to a caller built without those instructions:
// the generic steps, which call them, are only ever taken inline into the
// builds of their width (flatten).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wpsabi"
static_assert(kLuma == (1 << 16) + 10773 && kVToRed == (2 << 16) - 26475 && kVToGreen == (1 << 16) - 12257 &&
                  kUToBlue == (2 << 16) + 1129 && kUToGreen == 25675,
              "the factors of the vector builds fit in 16 bits");

__attribute__((target("avx2"))) inline __m256i Madd(__m256i a, __m256i b) { return _mm256_madd_epi16(a, b); }
__attribute__((target("avx2"))) inline __m256i Low(__m256i a, __m256i b) { return _mm256_unpacklo_epi16(a, b); }
__attribute__((target("avx2"))) inline __m256i High(__m256i a, __m256i b) { return _mm256_unpackhi_epi16(a, b); }
__attribute__((target("avx2"))) inline __m256i Packs(__m256i a, __m256i b) { return _mm256_packs_epi32(a, b); }
PALOMER_ROW_WIDEST_STEP inline __m512i Madd(__m512i a, __m512i b) { return _mm512_madd_epi16(a, b); }
PALOMER_ROW_WIDEST_STEP inline __m512i Low(__m512i a, __m512i b) { return _mm512_unpacklo_epi16(a, b); }
PALOMER_ROW_WIDEST_STEP inline __m512i High(__m512i a, __m512i b) { return _mm512_unpackhi_epi16(a, b); }
PALOMER_ROW_WIDEST_STEP inline __m512i Packs(__m512i a, __m512i b) { return _mm512_packs_epi32(a, b); }

// A register of `V`'s size as 16-bit or 32-bit values.
template <std::size_t kBytes>
struct Lanes {
  typedef int16_t Words __attribute__((vector_size(kBytes)));
  typedef int32_t Sums __attribute__((vector_size(kBytes)));
};
template <class V>
using Words = typename Lanes<sizeof(V)>::Words;
template <class V>
using Sums = typename Lanes<sizeof(V)>::Sums;

// `first` and `second` as the halves of a 32-bit lane, first lowest.
constexpr int32_t FactorPair(int first, int second) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16 |
                              static_cast<uint16_t>(first));
}

// The generic steps below take and give their vectors by reference (by
// value, the compiler warns of them once more at the end of the file).
//
// The rest of each pixel: (a * first + b * second + add) >> 16 of the pairs
// (a, b), as 16-bit values in the pixels' order (`add_lo` for the pairs the
// low unpack makes, `add_hi` for the high one's).
template <class V>
inline void Rest(const V& a, const V& b, int32_t factors, const V& add_lo, const V& add_hi, V* rest) {
  const V pairs = V(Sums<V>{} + factors);
  const V lo = V((Sums<V>(Madd(Low(a, b), pairs)) + Sums<V>(add_lo)) >> 16);
  const V hi = V((Sums<V>(Madd(High(a, b), pairs)) + Sums<V>(add_hi)) >> 16);
  *rest = Packs(lo, hi);
}

// Levels below 0 made 0, above 255 made 255.
template <class W>
inline void Clamp(W* v) {
  const W zero{}, top = zero + int16_t{255};
  *v = *v < zero ? zero : *v;
  *v = *v > top ? top : *v;
}

// The pixels of the samples `y`, `u` and `v` (16-bit values, one a pixel):
// bytes B, G in the 16-bit values of `bg`, R, 0xFF in those of `rx`.
template <class V>
inline void Colours(const V& y, const V& u, const V& v, V* bg, V* rx) {
  using W = Words<V>;
  constexpr int kOne = 1 << 16;
  const W luma = W(y) - int16_t{16}, cb = W(u) - int16_t{128}, cr = W(v) - int16_t{128};
  const V round = V(Sums<V>{} + (1 << 15));
  // 12257 cr + 2^15 of each pixel, for green, from the pairs (cr, 2).
  const V two = V(W{} + int16_t{2}), to_green = V(Sums<V>{} + FactorPair(kOne - kVToGreen, 1 << 14));
  const V cr_lo = Madd(Low(V(cr), two), to_green), cr_hi = Madd(High(V(cr), two), to_green);
  V red, green, blue;
  Rest(V(luma), V(cr), FactorPair(kLuma - kOne, kVToRed - 2 * kOne), round, round, &red);
  Rest(V(luma), V(cb), FactorPair(kLuma - kOne, -kUToGreen), cr_lo, cr_hi, &green);
  Rest(V(luma), V(cb), FactorPair(kLuma - kOne, kUToBlue - 2 * kOne), round, round, &blue);
  W r = W(red) + luma + cr + cr, g = W(green) + luma - cr, b = W(blue) + luma + cb + cb;
  Clamp(&r);
  Clamp(&g);
  Clamp(&b);
  *bg = V(b | g << 8);
  *rx = V(r | int16_t(0xFF00));
}

// 16 samples as 16-bit values.
__attribute__((target("avx2"))) inline __m256i Widened(const uint8_t* at) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
}

// 32 samples as 16-bit values (those `take` leaves out read as 0, and
// nothing past them is read).
PALOMER_ROW_WIDEST_STEP inline __m512i Widened(const uint8_t* at, __mmask32 take) {
  return _mm512_cvtepu8_epi16(_mm256_maskz_loadu_epi8(take, at));
}

PALOMER_ROW_WIDE void RowWide(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t* out, int width) {
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    __m256i bg, rx;
    Colours(Widened(y + x), Widened(u + x), Widened(v + x), &bg, &rx);
    // Pixels 0-3 and 8-11 in the low unpack, 4-7 and 12-15 in the high one,
    // each 128-bit half stored in its place (moving halves between registers
    // costs several steps on processors that split 256-bit ones).
    const __m256i low = Low(bg, rx), high = High(bg, rx);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), _mm256_castsi256_si128(high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 8), _mm256_extracti128_si256(low, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 12), _mm256_extracti128_si256(high, 1));
  }
  // The last pixels of a row, fewer than 16.
  if (x < width) Row(y + x, u + x, v + x, out + x, width - x);
}

PALOMER_ROW_WIDEST void RowWidest(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t* out,
                                  int width) {
  const __m512i first = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
  const __m512i second = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
  for (int x = 0; x < width; x += 32) {
    // The last pixels of a row, fewer than 32, are read and written under masks.
    const int n = width - x < 32 ? width - x : 32;
    const __mmask32 take = n == 32 ? ~__mmask32{0} : (__mmask32{1} << n) - 1;
    __m512i bg, rx;
    Colours(Widened(y + x, take), Widened(u + x, take), Widened(v + x, take), &bg, &rx);
    // The quarters' pixels put in order.
    const __m512i low = Low(bg, rx), high = High(bg, rx);
    const __m512i pixels[2] = {_mm512_permutex2var_epi64(low, first, high),
                               _mm512_permutex2var_epi64(low, second, high)};
    _mm512_mask_storeu_epi32(out + x, static_cast<__mmask16>(take), pixels[0]);
    _mm512_mask_storeu_epi32(out + x + 16, static_cast<__mmask16>(take >> 16), pixels[1]);
  }
}
#pragma GCC diagnostic pop
#endif

using RowBuild = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint32_t*, int);

// The widest build the processor runs.
RowBuild PickRow() {
#if PALOMER_ROW_VECTORS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")) return RowWidest;
  if (__builtin_cpu_supports("avx2")) return RowWide;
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
