/*
 * Converts planar 4:2:0 pictures with table lookups, additions and shifts. The RGB converters
 * fetch the shared tables once, add a pixel's luma term to the three terms of its chroma sample
 * and take the sums through the clipping table. Packing to YUY2 needs no tables, as it only
 * rearranges samples. The picture converters write nothing when the picture is empty or the
 * destination is null; buffer sizes and strides are the caller's duty.
 */
#include "viruzudo/colour_conversion.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace viruzudo {
namespace {

constexpr int32_t kRounding = 32768;
// Shifted sums run from -277 (blue at y 0, u 0) to 534 (blue at y 255, u 255), so with this offset
// the index stays within 107..918. Clip does not check it, so a changed coefficient must keep the
// range inside the table.
constexpr int kClipOffset = 384;

ColourTables MakeTables() {
  ColourTables t{};
  for (int i = 0; i < 256; ++i) {
    t.luma[i] = 76309 * (i - 16) + kRounding;
    t.v_red[i] = 104597 * (i - 128);
    t.v_green[i] = 53279 * (i - 128);
    t.u_green[i] = 25675 * (i - 128);
    t.u_blue[i] = 132201 * (i - 128);
    t.red565[i] = static_cast<uint16_t>((i >> 3) << 11);
    t.green565[i] = static_cast<uint16_t>((i >> 2) << 5);
    t.blue565[i] = static_cast<uint16_t>(i >> 3);
  }
  for (int k = -kClipOffset; k < 1024 - kClipOffset; ++k)
    t.clip[k + kClipOffset] = static_cast<uint8_t>(std::clamp(k, 0, 255));
  return t;
}

// The three colour terms of one chroma sample.
struct Chroma {
  int32_t red, green, blue;
};

inline Chroma ChromaOf(const ColourTables& t, uint8_t u, uint8_t v) {
  return {t.v_red[v], -t.u_green[u] - t.v_green[v], t.u_blue[u]};
}

// The shift rounds negative sums down: y 81, u 90, v 240 gives a blue sum of -30785, which becomes
// -1, reads entry 383 and yields 0, while the red sum 16707717 yields 254.
inline uint8_t Clip(const ColourTables& t, int32_t sum) { return t.clip[(sum >> 16) + kClipOffset]; }

}  // namespace

const ColourTables& BuildColourTables() {
  static const ColourTables tables = MakeTables();
  return tables;
}

Rgb YuvToRgb(uint8_t y, uint8_t u, uint8_t v) {
  const ColourTables& t = BuildColourTables();
  const Chroma c = ChromaOf(t, u, v);
  const int32_t l = t.luma[y];
  return {Clip(t, l + c.red), Clip(t, l + c.green), Clip(t, l + c.blue)};
}

void Yuv420ToRgb24(const PlanarPicture& p, uint8_t* destination, std::ptrdiff_t stride, RowOrder order) {
  if (p.empty() || !destination) return;
  const ColourTables& t = BuildColourTables();
  for (int row = 0; row < p.height; ++row) {
    const uint8_t* y = p.y + static_cast<std::ptrdiff_t>(row) * p.y_stride;
    const uint8_t* u = p.u + static_cast<std::ptrdiff_t>(row / 2) * p.uv_stride;
    const uint8_t* v = p.v + static_cast<std::ptrdiff_t>(row / 2) * p.uv_stride;
    const int out_row = order == RowOrder::kTopDown ? row : p.height - 1 - row;
    uint8_t* out = destination + static_cast<std::ptrdiff_t>(out_row) * stride;
    auto put = [&t](uint8_t* px, int32_t l, const Chroma& c) {
      px[0] = Clip(t, l + c.blue);
      px[1] = Clip(t, l + c.green);
      px[2] = Clip(t, l + c.red);
    };
    const int pairs = p.width / 2;
    for (int i = 0; i < pairs; ++i, out += 6) {
      const Chroma c = ChromaOf(t, u[i], v[i]);
      put(out, t.luma[y[2 * i]], c);
      put(out + 3, t.luma[y[2 * i + 1]], c);
    }
    // An odd width leaves a column with a chroma sample to itself: width 5 gives 2 pairs and
    // column 4 reads u[2] and v[2], so chroma rows need (width + 1) / 2 samples.
    if (p.width & 1) put(out, t.luma[y[2 * pairs]], ChromaOf(t, u[pairs], v[pairs]));
  }
}

void Yuv420ToRgb565(const PlanarPicture& p, uint16_t* destination, std::ptrdiff_t stride) {
  if (p.empty() || !destination) return;
  const ColourTables& t = BuildColourTables();
  for (int row = 0; row < p.height; ++row) {
    const uint8_t* y = p.y + static_cast<std::ptrdiff_t>(row) * p.y_stride;
    const uint8_t* u = p.u + static_cast<std::ptrdiff_t>(row / 2) * p.uv_stride;
    const uint8_t* v = p.v + static_cast<std::ptrdiff_t>(row / 2) * p.uv_stride;
    uint16_t* out = destination + static_cast<std::ptrdiff_t>(row) * stride;
    for (int x = 0; x < p.width; ++x) {
      const Chroma c = ChromaOf(t, u[x / 2], v[x / 2]);
      const int32_t l = t.luma[y[x]];
      // Clipping comes first because the 5-6-5 tables are indexed by 0..255. Their entries occupy
      // separate bits, so OR joins them: red 254 with green and blue 0 gives 31 << 11, or 0xF800.
      out[x] = static_cast<uint16_t>(t.red565[Clip(t, l + c.red)] | t.green565[Clip(t, l + c.green)] |
                                     t.blue565[Clip(t, l + c.blue)]);
    }
  }
}

void PackYuy2(const PlanarPicture& p, uint8_t* destination, std::ptrdiff_t stride) {
  if (p.empty() || !destination) return;
  const int pairs = p.width / 2;
  for (int row = 0; row < p.height; ++row) {
    // __restrict promises that the destination row overlaps none of the planes, so a picture
    // cannot be packed in place.
    const uint8_t* __restrict y = p.y + static_cast<std::ptrdiff_t>(row) * p.y_stride;
    const uint8_t* __restrict u = p.u + static_cast<std::ptrdiff_t>(row / 2) * p.uv_stride;
    const uint8_t* __restrict v = p.v + static_cast<std::ptrdiff_t>(row / 2) * p.uv_stride;
    uint8_t* __restrict out = destination + static_cast<std::ptrdiff_t>(row) * stride;
    int i = 0;
#ifdef __SSE2__
    // 16 pixels at a time: U and V interleaved, then luma with them.
    for (; i + 8 <= pairs; i += 8) {
      const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 2 * i));
      const __m128i cb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + i));
      const __m128i cr = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + i));
      const __m128i chroma = _mm_unpacklo_epi8(cb, cr);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_unpacklo_epi8(luma, chroma));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i + 16), _mm_unpackhi_epi8(luma, chroma));
    }
#endif
    // Takes the pairs the 16-pixel loop leaves, or all of them without SSE2: width 38 has 19
    // pairs, 16 done above and 3 here.
    for (; i < pairs; ++i) {
      out[4 * i] = y[2 * i];
      out[4 * i + 1] = u[i];
      out[4 * i + 2] = y[2 * i + 1];
      out[4 * i + 3] = v[i];
    }
    if (p.width & 1) {
      uint8_t* last = out + 4 * pairs;
      last[0] = y[2 * pairs];
      last[1] = u[pairs];
      last[2] = y[2 * pairs];
      last[3] = v[pairs];
    }
  }
}

}  // namespace viruzudo
