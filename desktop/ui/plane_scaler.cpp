#include "ui/plane_scaler.h"

#if defined(__x86_64__)
#define PALOMER_PLANE_SCALER_AVX2 1
#include <immintrin.h>
#else
#define PALOMER_PLANE_SCALER_AVX2 0
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace palomer::ui {

namespace {

constexpr int kBits = 14;  // coefficients: 1.0 is 2^14
constexpr int kOne = 1 << kBits;
constexpr int kBetweenBits = 7;  // the row in between holds levels times 2^7
// Down the columns the wide code takes the source rows in pairs; along the
// rows it takes 4 coefficients of a target sample, or groups of 8.
constexpr int kDownGroup = 2;
constexpr int kAlongGroup = 8;

using Filter = PlaneScaler::Filter;

// The byte order for AlongFour's loads: target samples 2k and 2k + 1 of
// each 8 take their 4 values each out of the 8 from sample 2k's first.
// Empty where a pair's second sample starts more than 4 past its first.
std::vector<uint8_t> MakePicks(const PlaneScaler::Filter& f) {
  const int whole = f.target / 8 * 8;
  std::vector<uint8_t> picks(std::size_t(whole) * 8);
  for (int x = 0; x < whole; x += 2) {
    const int offset = f.first[x + 1] - f.first[x];
    if (offset < 0 || offset > 4) return {};
    for (int j = 0; j < 4; ++j) {
      for (int t = 0; t < 2; ++t) {
        const int from = 2 * (j + t * offset);  // bytes into the pair's 8 values
        picks[std::size_t(x) * 8 + 8 * t + 2 * j] = uint8_t(from);
        picks[std::size_t(x) * 8 + 8 * t + 2 * j + 1] = uint8_t(from + 1);
      }
    }
  }
  return picks;
}

// The runs of 16 target samples for the 512-bit build (see Filter); none
// when a run's values do not fit in 64 of the row. Coefficient pairs past a
// sample's span are 0, their picks anywhere in the 64.
constexpr int kRun = 16;
constexpr int kRunReach = 64;

void MakeRuns(Filter& f) {
  f.run_first.clear();
  f.run_picks.clear();
  f.run_coefficients.clear();
  if (f.target < kRun || (f.stride != 4 && f.stride != 8 && f.stride != 16)) return;
  const int pairs = f.stride / 2;
  std::vector<int> starts;
  for (int s = 0; s + kRun <= f.target; s += kRun) starts.push_back(s);
  if (f.target % kRun) starts.push_back(f.target - kRun);
  for (const int s : starts) {
    int first = f.first[s], end = 0;
    for (int k = 0; k < kRun; ++k) {
      first = std::min(first, f.first[s + k]);
      end = std::max(end, f.first[s + k] + f.count[s + k]);
    }
    if (end - first > kRunReach) {
      f.run_first.clear();
      f.run_picks.clear();
      f.run_coefficients.clear();
      return;
    }
    f.run_first.push_back(first);
    for (int p = 0; p < pairs; ++p)
      for (int k = 0; k < kRun; ++k)
        for (int t = 0; t < 2; ++t) {
          const int j = 2 * p + t;
          const bool used = j < f.count[s + k];
          f.run_picks.push_back(static_cast<uint16_t>(used ? f.first[s + k] - first + j : 0));
          f.run_coefficients.push_back(used ? f.coefficients[std::size_t(s + k) * f.stride + j] : int16_t{0});
        }
  }
}

// Target sample i's centre lies at source position (i + 1/2) * source /
// target - 1/2. The tent reaches one source sample either side when
// enlarging and source / target samples when shrinking. Samples past an edge
// count as the edge sample. Each target sample's weights are scaled to sum
// to exactly 2^14, rounding their running sum so the rounding errors never
// pile up.
Filter MakeFilter(int source, int target, int group) {
  Filter f;
  f.source = source;
  f.target = target;
  f.first.resize(target);
  f.count.resize(target);
  const double ratio = double(source) / target, reach = std::max(1.0, ratio);
  std::vector<std::vector<int16_t>> all(target);
  std::vector<double> weights;
  for (int i = 0; i < target; ++i) {
    const double centre = ((2.0 * i + 1) * source - target) / (2.0 * target);
    const int lo = static_cast<int>(std::ceil(centre - reach)), hi = static_cast<int>(std::floor(centre + reach));
    const int from = std::clamp(lo, 0, source - 1), to = std::clamp(hi, 0, source - 1);
    weights.assign(to - from + 1, 0.0);
    for (int k = lo; k <= hi; ++k) {
      const double w = 1.0 - std::abs(k - centre) / reach;
      if (w > 0) weights[std::clamp(k, 0, source - 1) - from] += w;
    }
    double total = 0;
    for (double w : weights) total += w;
    std::vector<int16_t> c(weights.size());
    double running = 0;
    int given = 0;
    for (std::size_t j = 0; j < weights.size(); ++j) {
      running += weights[j];
      const int upto = j + 1 == weights.size() ? kOne : static_cast<int>(std::lround(running / total * kOne));
      c[j] = static_cast<int16_t>(upto - given);
      given = upto;
    }
    // Only the span with non-zero coefficients is read.
    std::size_t begin = 0, end = c.size();
    while (begin + 1 < end && c[begin] == 0) ++begin;
    while (end - 1 > begin && c[end - 1] == 0) --end;
    f.first[i] = from + static_cast<int>(begin);
    f.count[i] = static_cast<int>(end - begin);
    all[i].assign(c.begin() + begin, c.begin() + end);
    f.taps = std::max(f.taps, f.count[i]);
  }
  f.stride = (f.taps + group - 1) / group * group;
  if (group == kAlongGroup && f.taps <= 4) {
    f.picks = MakePicks(f);
    if (!f.picks.empty()) f.stride = 4;
  }
  f.coefficients.assign(std::size_t(target) * f.stride, 0);
  for (int i = 0; i < target; ++i) std::copy(all[i].begin(), all[i].end(), f.coefficients.begin() + i * f.stride);
  return f;
}

inline uint8_t Level(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

// One target row, down: the weighted sum of `count` source rows from `top`.
void DownPlain(const uint8_t* top, std::ptrdiff_t stride, int count, const int16_t* c, int width, int16_t* out,
               int from = 0) {
  for (int x = from; x < width; ++x) {
    int sum = 0;
    for (int j = 0; j < count; ++j) sum += top[j * stride + x] * c[j];
    out[x] = static_cast<int16_t>((sum + (1 << (kBetweenBits - 1))) >> kBetweenBits);
  }
}

// One target row, along: each target sample the weighted sum of its span of
// the row in between.
void AlongPlain(const int16_t* row, const Filter& f, uint8_t* out, int from = 0) {
  constexpr int kShift = kBits + kBetweenBits;
  for (int x = from; x < f.target; ++x) {
    const int16_t* c = f.coefficients.data() + std::size_t(x) * f.stride;
    const int16_t* in = row + f.first[x];
    int sum = 0;
    for (int j = 0; j < f.count[x]; ++j) sum += in[j] * c[j];
    out[x] = Level((sum + (1 << (kShift - 1))) >> kShift);
  }
}

#if PALOMER_PLANE_SCALER_AVX2
// Source rows `j` and `j + 1` at 16 columns from `at`, interleaved, meet
// their two coefficients (`pair`) in one multiply-add, added to `lo` (the
// columns 0-3 and 8-11) and `hi` (4-7 and 12-15).
__attribute__((target("avx2"))) inline void DownPair(const uint8_t* at, std::ptrdiff_t stride, bool single,
                                                     __m256i pair, __m256i& lo, __m256i& hi) {
  const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
  const __m256i b = single ? _mm256_setzero_si256()
                           : _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + stride)));
  lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), pair));
  hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), pair));
}

// The rounded sums as 16 values of the row in between. The unpacks worked
// within each 128-bit half; packing within each half restores the order.
__attribute__((target("avx2"))) inline void DownStore(__m256i lo, __m256i hi, int16_t* out) {
  const __m256i round = _mm256_set1_epi32(1 << (kBetweenBits - 1));
  lo = _mm256_srai_epi32(_mm256_add_epi32(lo, round), kBetweenBits);
  hi = _mm256_srai_epi32(_mm256_add_epi32(hi, round), kBetweenBits);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packs_epi32(lo, hi));
}

__attribute__((target("avx2"))) inline __m256i Pair(const int16_t* c) {
  int32_t both;
  std::memcpy(&both, c, sizeof both);
  return _mm256_set1_epi32(both);
}

// DownPair for 32 columns: the two rows' bytes interleaved, then widened to
// pairs of 16-bit values, which meet their two coefficients in one
// multiply-add; fewer steps than two DownPairs, which widen each row first.
// Half H of sums[i] holds columns 16H + 4i to 16H + 4i + 3.
__attribute__((target("avx2"))) inline void DownPair32(const uint8_t* at, std::ptrdiff_t stride, bool single,
                                                       __m256i pair, __m256i sums[4]) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i b = single ? zero : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + stride));
  const __m256i low = _mm256_unpacklo_epi8(a, b), high = _mm256_unpackhi_epi8(a, b);
  sums[0] = _mm256_add_epi32(sums[0], _mm256_madd_epi16(_mm256_unpacklo_epi8(low, zero), pair));
  sums[1] = _mm256_add_epi32(sums[1], _mm256_madd_epi16(_mm256_unpackhi_epi8(low, zero), pair));
  sums[2] = _mm256_add_epi32(sums[2], _mm256_madd_epi16(_mm256_unpacklo_epi8(high, zero), pair));
  sums[3] = _mm256_add_epi32(sums[3], _mm256_madd_epi16(_mm256_unpackhi_epi8(high, zero), pair));
}

// The rounded sums of DownPair32's 32 columns as the row in between: packed,
// half H holds columns 16H to 16H + 7 of the first and 16H + 8 to 16H + 15
// of the second, each half stored in its place (moving halves between
// registers costs several steps on processors that split 256-bit ones).
__attribute__((target("avx2"))) inline void DownStore32(const __m256i sums[4], int16_t* out) {
  const __m256i round = _mm256_set1_epi32(1 << (kBetweenBits - 1));
  __m256i r[4];
  for (int i = 0; i < 4; ++i) r[i] = _mm256_srai_epi32(_mm256_add_epi32(sums[i], round), kBetweenBits);
  const __m256i first = _mm256_packs_epi32(r[0], r[1]), second = _mm256_packs_epi32(r[2], r[3]);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(first));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm256_castsi256_si128(second));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(first, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(second, 1));
}

// DownPlain, 32 columns at a time, then 16, then one by one. The
// coefficients of a pair of rows lie side by side, so they load as one
// 32-bit value (the filter's stride is even, the one past an odd count 0).
// The `ahead_rows` source rows from `ahead` (those the next target row reads
// and this one does not) are fetched into the cache meanwhile, a line per 64
// columns: a decoded picture is often no longer in cache when it is shown,
// and the processor's own fetching ahead does not follow a dozen rows read
// side by side.
__attribute__((target("avx2"))) void DownWide(const uint8_t* top, std::ptrdiff_t stride, int count,
                                              const int16_t* c, int width, int16_t* out, const uint8_t* ahead,
                                              int ahead_rows, int x = 0) {
  for (; x + 32 <= width; x += 32) {
    if ((x & 63) == 0)
      for (int k = 0; k < ahead_rows; ++k)
        _mm_prefetch(reinterpret_cast<const char*>(ahead + k * stride + x), _MM_HINT_T0);
    __m256i sums[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                       _mm256_setzero_si256()};
    for (int j = 0; j < count; j += 2) DownPair32(top + j * stride + x, stride, j + 1 == count, Pair(c + j), sums);
    DownStore32(sums, out + x);
  }
  for (; x + 16 <= width; x += 16) {
    __m256i lo = _mm256_setzero_si256(), hi = lo;
    for (int j = 0; j < count; j += 2) DownPair(top + j * stride + x, stride, j + 1 == count, Pair(c + j), lo, hi);
    DownStore(lo, hi, out + x);
  }
  DownPlain(top, stride, count, c, width, out, x);
}

// Sums of 8 target samples to their levels, in the sums' order, in the low 8
// bytes.
__attribute__((target("avx2"))) inline __m128i AlongLevels(__m256i sums) {
  constexpr int kShift = kBits + kBetweenBits;
  const __m256i s = _mm256_srai_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(1 << (kShift - 1))), kShift);
  const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
  return _mm_packus_epi16(words, words);
}

// Sums of 8 target samples in a fixed order to 8 levels at `out`.
__attribute__((target("avx2"))) inline void AlongStore(__m256i sums, uint8_t* out) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), AlongLevels(sums));
}

// The same for sums in another order: level i is taken from byte `order[i]`
// of the 8 (a byte shuffle of the levels is one step, where moving 32-bit
// sums between the register's halves is several on processors that split
// 256-bit registers in two).
__attribute__((target("avx2"))) inline void AlongStore(__m256i sums, uint8_t* out, __m128i order) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(AlongLevels(sums), order));
}

// The values of target samples a, a + 1 (low half) and a + 2, a + 3 (high
// half), 4 each, out of one load of 8 from each pair's first, put in order
// by the filter's picks for them.
__attribute__((target("avx2"))) inline __m256i FourPairs(const int16_t* row, const int* first,
                                                         const uint8_t* picks) {
  const __m256i eights = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(row + first[2]),
                                             reinterpret_cast<const __m128i*>(row + first[0]));
  return _mm256_shuffle_epi8(eights, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(picks)));
}

// AlongPlain for up to 4 coefficients a sample (enlarging, and mild
// reductions): four samples per register, each the multiply-add of 4 values
// of the row with its 4 coefficients, then the pairs of sums folded.
__attribute__((target("avx2"))) void AlongFour(const int16_t* row, const Filter& f, uint8_t* out, int x = 0) {
  const int* first = f.first.data();
  const int16_t* coefficients = f.coefficients.data();
  const uint8_t* picks = f.picks.data();
  const __m128i order = _mm_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0);
  for (; x + 8 <= f.target; x += 8) {
    const __m256i v0 = FourPairs(row, first + x, picks + std::size_t(x) * 8);
    const __m256i v1 = FourPairs(row, first + x + 4, picks + std::size_t(x) * 8 + 32);
    const __m256i* c = reinterpret_cast<const __m256i*>(coefficients + std::size_t(x) * 4);
    // [x0 x0 x1 x1 | x2 x2 x3 x3] and [x4 x4 x5 x5 | x6 x6 x7 x7], folded to
    // [x0 x1 x4 x5 | x2 x3 x6 x7].
    const __m256i s = _mm256_hadd_epi32(_mm256_madd_epi16(v0, _mm256_loadu_si256(c)),
                                        _mm256_madd_epi16(v1, _mm256_loadu_si256(c + 1)));
    AlongStore(s, out + x, order);
  }
  AlongPlain(row, f, out, x);
}

// AlongPlain in groups of 8 coefficients a sample (`kGroups` of them, or
// f.stride / 8 where kGroups is 0): two samples per register, each the
// multiply-add of 8 values of the row with 8 coefficients, then the sums
// folded.
template <int kGroups>
__attribute__((target("avx2"))) void AlongEights(const int16_t* row, const Filter& f, uint8_t* out) {
  const int groups = kGroups ? kGroups : f.stride / 8;
  const int* first = f.first.data();
  const int16_t* coefficients = f.coefficients.data();
  const std::size_t stride = std::size_t(groups) * 8;
  const __m128i order = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 0, 0, 0, 0, 0, 0, 0, 0);
  int x = 0;
  for (; x + 8 <= f.target; x += 8) {
    __m256i sums[4];
    for (int k = 0; k < 4; ++k) {
      const int a = x + 2 * k, b = a + 1;
      const int16_t* ca = coefficients + a * stride;
      const int16_t* cb = ca + stride;
      __m256i acc = _mm256_setzero_si256();
      for (int g = 0; g < groups; ++g) {
        const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(row + first[b] + 8 * g),
                                              reinterpret_cast<const __m128i*>(row + first[a] + 8 * g));
        // With one group the two samples' coefficients lie side by side.
        const __m256i w = groups == 1 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ca))
                                      : _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(cb + 8 * g),
                                                            reinterpret_cast<const __m128i*>(ca + 8 * g));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(v, w));
      }
      sums[k] = acc;
    }
    // Lanes now hold [x, x+2, x+4, x+6 | x+1, x+3, x+5, x+7].
    const __m256i s =
        _mm256_hadd_epi32(_mm256_hadd_epi32(sums[0], sums[1]), _mm256_hadd_epi32(sums[2], sums[3]));
    AlongStore(s, out + x, order);
  }
  AlongPlain(row, f, out, x);
}

void AlongWide(const int16_t* row, const Filter& f, uint8_t* out) {
  switch (f.stride) {
    case 4: return AlongFour(row, f, out);
    case 8: return AlongEights<1>(row, f, out);
    case 16: return AlongEights<2>(row, f, out);
    default: return AlongEights<0>(row, f, out);
  }
}

// The widest build: 512-bit registers, where a multiply-add also adds to
// its sums in one instruction. The same sums as the 256-bit build, in the
// same order, so the same bytes.
#define PALOMER_WIDEST __attribute__((target("avx2,avx512f,avx512bw,avx512vnni")))
// The compiler's own 512-bit intrinsics leave lanes undefined on purpose and
// then warn about them.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// DownPair for 64 columns: the two rows' bytes interleaved, then widened to
// pairs of 16-bit values, which meet their two coefficients in one
// multiply-add. Lane L of sums[i] holds columns 16L + 4i to 16L + 4i + 3.
PALOMER_WIDEST inline void DownPairWidest(const uint8_t* at, std::ptrdiff_t stride, bool single, __m512i pair,
                                          __m512i sums[4]) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i a = _mm512_loadu_si512(at);
  const __m512i b = single ? zero : _mm512_loadu_si512(at + stride);
  const __m512i low = _mm512_unpacklo_epi8(a, b), high = _mm512_unpackhi_epi8(a, b);
  sums[0] = _mm512_dpwssd_epi32(sums[0], _mm512_unpacklo_epi8(low, zero), pair);
  sums[1] = _mm512_dpwssd_epi32(sums[1], _mm512_unpackhi_epi8(low, zero), pair);
  sums[2] = _mm512_dpwssd_epi32(sums[2], _mm512_unpacklo_epi8(high, zero), pair);
  sums[3] = _mm512_dpwssd_epi32(sums[3], _mm512_unpackhi_epi8(high, zero), pair);
}

// The rounded sums of DownPairWidest's 64 columns as the row in between:
// packed, lane L holds columns 16L to 16L + 7 of the first and 16L + 8 to
// 16L + 15 of the second, put in order by the last two steps.
PALOMER_WIDEST inline void DownStoreWidest(const __m512i sums[4], int16_t* out) {
  const __m512i round = _mm512_set1_epi32(1 << (kBetweenBits - 1));
  __m512i r[4];
  for (int i = 0; i < 4; ++i) r[i] = _mm512_srai_epi32(_mm512_add_epi32(sums[i], round), kBetweenBits);
  const __m512i first = _mm512_packs_epi32(r[0], r[1]), second = _mm512_packs_epi32(r[2], r[3]);
  const __m512i lower = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
  const __m512i upper = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
  _mm512_storeu_si512(out, _mm512_permutex2var_epi64(first, lower, second));
  _mm512_storeu_si512(out + 32, _mm512_permutex2var_epi64(first, upper, second));
}

// DownWide, 64 columns at a time, the rest by DownWide.
PALOMER_WIDEST void DownWidest(const uint8_t* top, std::ptrdiff_t stride, int count, const int16_t* c,
                               int width, int16_t* out, const uint8_t* ahead, int ahead_rows) {
  int x = 0;
  for (; x + 64 <= width; x += 64) {
    for (int k = 0; k < ahead_rows; ++k)
      _mm_prefetch(reinterpret_cast<const char*>(ahead + k * stride + x), _MM_HINT_T0);
    __m512i sums[4] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(),
                       _mm512_setzero_si512()};
    for (int j = 0; j < count; j += 2) {
      int32_t both;
      std::memcpy(&both, c + j, sizeof both);
      DownPairWidest(top + j * stride + x, stride, j + 1 == count, _mm512_set1_epi32(both), sums);
    }
    DownStoreWidest(sums, out + x);
  }
  DownWide(top, stride, count, c, width, out, ahead, ahead_rows, x);
}

// Four 128-bit values in one register, `a` lowest.
PALOMER_WIDEST inline __m512i Quarters(const int16_t* a, const int16_t* b, const int16_t* c,
                                       const int16_t* d) {
  const __m256i low =
      _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(b), reinterpret_cast<const __m128i*>(a));
  const __m256i high =
      _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(d), reinterpret_cast<const __m128i*>(c));
  return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// AlongEights with four samples per register, one in each 128-bit lane.
template <int kGroups>
PALOMER_WIDEST void AlongEightsWidest(const int16_t* row, const Filter& f, uint8_t* out) {
  const int groups = kGroups ? kGroups : f.stride / 8;
  const int* first = f.first.data();
  const int16_t* coefficients = f.coefficients.data();
  const std::size_t stride = std::size_t(groups) * 8;
  // Element 0 and 1 of each lane, in lane order: samples x to x + 7.
  const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 0, 0, 0, 0, 0, 0, 0, 0);
  int x = 0;
  for (; x + 8 <= f.target; x += 8) {
    __m512i sums[2];
    for (int k = 0; k < 2; ++k) {
      const int a = x + 4 * k;
      const int16_t* ca = coefficients + a * stride;
      __m512i acc = _mm512_setzero_si512();
      for (int g = 0; g < groups; ++g) {
        const __m512i v = Quarters(row + first[a] + 8 * g, row + first[a + 1] + 8 * g,
                                   row + first[a + 2] + 8 * g, row + first[a + 3] + 8 * g);
        const __m512i w = groups == 1 ? _mm512_loadu_si512(ca)
                                      : Quarters(ca + 8 * g, ca + stride + 8 * g, ca + 2 * stride + 8 * g,
                                                 ca + 3 * stride + 8 * g);
        acc = _mm512_dpwssd_epi32(acc, v, w);
      }
      sums[k] = acc;
    }
    // Each lane's four sums added up: lane i ends with sample x + i in
    // element 0 and x + 4 + i in element 1.
    const __m512i t =
        _mm512_add_epi32(_mm512_unpacklo_epi32(sums[0], sums[1]), _mm512_unpackhi_epi32(sums[0], sums[1]));
    const __m512i u = _mm512_add_epi32(t, _mm512_shuffle_epi32(t, _MM_PERM_BADC));
    AlongStore(_mm512_castsi512_si256(_mm512_permutexvar_epi32(order, u)), out + x);
  }
  AlongPlain(row, f, out, x);
}

// AlongFour, 16 samples at a time: each 128-bit lane holds a pair's 8
// values put in order for its two samples, the multiply-adds' neighbouring
// sums are added and the even ones taken in order. Levels below 0 become 0
// and the saturating narrowing keeps the rest to 255, as AlongStore does.
PALOMER_WIDEST void AlongFourWidest(const int16_t* row, const Filter& f, uint8_t* out) {
  constexpr int kShift = kBits + kBetweenBits;
  const int* first = f.first.data();
  const int16_t* coefficients = f.coefficients.data();
  const uint8_t* picks = f.picks.data();
  const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i round = _mm512_set1_epi32(1 << (kShift - 1));
  int x = 0;
  for (; x + 16 <= f.target; x += 16) {
    __m512i sums[2];
    for (int k = 0; k < 2; ++k) {
      const int a = x + 8 * k;
      const __m512i eights =
          Quarters(row + first[a], row + first[a + 2], row + first[a + 4], row + first[a + 6]);
      const __m512i v = _mm512_shuffle_epi8(eights, _mm512_loadu_si512(picks + std::size_t(a) * 8));
      const __m512i m = _mm512_madd_epi16(v, _mm512_loadu_si512(coefficients + std::size_t(a) * 4));
      sums[k] = _mm512_add_epi32(m, _mm512_shuffle_epi32(m, _MM_PERM_CDAB));
    }
    __m512i s = _mm512_permutex2var_epi32(sums[0], evens, sums[1]);
    s = _mm512_max_epi32(_mm512_srai_epi32(_mm512_add_epi32(s, round), kShift), _mm512_setzero_si512());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm512_cvtusepi32_epi8(s));
  }
  AlongFour(row, f, out, x);
}

// One run of 16 samples: the 64 values from its first, for each pair of
// coefficients the samples' pairs picked into their own 32-bit lanes and
// multiplied and added in (two chains of sums, so each multiply-add need not
// wait for the one before), then the sums rounded, levels below 0 made 0 and
// the rest narrowed with saturation, as AlongStore does. Integer sums: the
// same bytes in any order.
template <int kPairs>
PALOMER_WIDEST inline void RunWidest(const int16_t* at, const uint16_t* picks, const int16_t* coefficients,
                                     uint8_t* out) {
  constexpr int kShift = kBits + kBetweenBits;
  const __m512i a = _mm512_loadu_si512(at), b = _mm512_loadu_si512(at + 32);
  __m512i sums[2] = {_mm512_set1_epi32(1 << (kShift - 1)), _mm512_setzero_si512()};
  for (int p = 0; p < kPairs; ++p) {
    const __m512i values = _mm512_permutex2var_epi16(a, _mm512_loadu_si512(picks + 2 * kRun * p), b);
    sums[p & 1] = _mm512_dpwssd_epi32(sums[p & 1], values, _mm512_loadu_si512(coefficients + 2 * kRun * p));
  }
  const __m512i s = _mm512_srai_epi32(_mm512_add_epi32(sums[0], sums[1]), kShift);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm512_cvtusepi32_epi8(_mm512_max_epi32(s, _mm512_setzero_si512())));
}

// Along the row by the filter's runs of 16 samples (`kPairs` pairs of
// coefficients a sample).
template <int kPairs>
PALOMER_WIDEST void AlongRunsWidest(const int16_t* row, const Filter& f, uint8_t* out) {
  const int runs = static_cast<int>(f.run_first.size());
  const uint16_t* picks = f.run_picks.data();
  const int16_t* coefficients = f.run_coefficients.data();
  constexpr int kStep = 2 * kRun * kPairs;
  for (int r = 0; r < runs; ++r, picks += kStep, coefficients += kStep) {
    const int at = r + 1 < runs || f.target % kRun == 0 ? r * kRun : f.target - kRun;
    RunWidest<kPairs>(row + f.run_first[r], picks, coefficients, out + at);
  }
}

PALOMER_WIDEST void AlongWidest(const int16_t* row, const Filter& f, uint8_t* out) {
  if (!f.run_first.empty()) {
    switch (f.stride) {
      case 4: return AlongRunsWidest<2>(row, f, out);
      case 8: return AlongRunsWidest<4>(row, f, out);
      case 16: return AlongRunsWidest<8>(row, f, out);
      default: break;
    }
  }
  switch (f.stride) {
    case 4:
      return AlongFourWidest(row, f, out);
    case 8:
      return AlongEightsWidest<1>(row, f, out);
    case 16:
      return AlongEightsWidest<2>(row, f, out);
    default:
      return AlongEightsWidest<0>(row, f, out);
  }
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif  // PALOMER_PLANE_SCALER_AVX2

}  // namespace

namespace {

// The widest build the processor runs, no wider than asked for.
PlaneScaler::Instructions Usable(PlaneScaler::Instructions asked) {
  using Instructions = PlaneScaler::Instructions;
#if PALOMER_PLANE_SCALER_AVX2
  __builtin_cpu_init();  // a scaler may be made before main, by a static object's constructor
  const bool avx2 = __builtin_cpu_supports("avx2");
  const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vnni");
  if ((asked == Instructions::kBest || asked == Instructions::kAvx512) && avx512)
    return Instructions::kAvx512;
  if (asked != Instructions::kBaseline && avx2) return Instructions::kAvx2;
#else
  (void)asked;
#endif
  return Instructions::kBaseline;
}

}  // namespace

PlaneScaler::PlaneScaler(Instructions instructions) : used_(Usable(instructions)) {}

void PlaneScaler::Prepare(int source_width, int source_height, int width, int height) {
  if (down_.source != source_height || down_.target != height) down_ = MakeFilter(source_height, height, kDownGroup);
  if (along_.source != source_width || along_.target != width) {
    along_ = MakeFilter(source_width, width, kAlongGroup);
    if (used_ == Instructions::kAvx512) MakeRuns(along_);
    // The wide code reads a whole group of coefficients from each sample's
    // first, and the widest the 64 values from a run's first, so the row has
    // that much room past its end, never written.
    between_.assign(std::size_t(source_width) + std::max(along_.stride + kAlongGroup, kRunReach), 0);
  }
}

bool PlaneScaler::Scale(const PlaneSource& source, uint8_t* target, std::ptrdiff_t target_stride, int width,
                        int height) {
  return ScaleRows(source, width, height, 0, height, target, target_stride);
}

bool PlaneScaler::ScaleRows(const PlaneSource& source, int width, int height, int first, int count, uint8_t* target,
                            std::ptrdiff_t target_stride) {
  if (!source.data || source.width < 1 || source.height < 1 || source.stride < source.width) return false;
  if (!target || width < 1 || height < 1 || target_stride < width) return false;
  if (first < 0 || count < 1 || first > height - count) return false;
  Prepare(source.width, source.height, width, height);
  int16_t* between = between_.data();
  for (int r = first; r < first + count; ++r) {
    const uint8_t* top = source.data + std::ptrdiff_t(down_.first[r]) * source.stride;
    const int16_t* c = down_.coefficients.data() + std::size_t(r) * down_.stride;
    uint8_t* out = target + std::ptrdiff_t(r - first) * target_stride;
#if PALOMER_PLANE_SCALER_AVX2
    if (used_ != Instructions::kBaseline) {
      // The rows the next target row adds to this one's.
      int ahead_from = 0, ahead_rows = 0;
      if (r + 1 < height) {
        ahead_from = std::max(down_.first[r + 1], down_.first[r] + down_.count[r]);
        ahead_rows = std::max(0, down_.first[r + 1] + down_.count[r + 1] - ahead_from);
      }
      const uint8_t* ahead = source.data + std::ptrdiff_t(ahead_from) * source.stride;
      if (used_ == Instructions::kAvx512) {
        DownWidest(top, source.stride, down_.count[r], c, source.width, between, ahead, ahead_rows);
        AlongWidest(between, along_, out);
      } else {
        DownWide(top, source.stride, down_.count[r], c, source.width, between, ahead, ahead_rows);
        AlongWide(between, along_, out);
      }
      continue;
    }
#endif
    DownPlain(top, source.stride, down_.count[r], c, source.width, between);
    AlongPlain(between, along_, out);
  }
  return true;
}

}  // namespace palomer::ui
