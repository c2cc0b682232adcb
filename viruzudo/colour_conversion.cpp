#include "viruzudo/colour_conversion.h"

#include <algorithm>
#include <cstring>

namespace viruzudo {
namespace {

constexpr int32_t kRounding = 32768;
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
    for (int x = 0; x < p.width; x += 2) {
      const Chroma c = ChromaOf(t, u[x / 2], v[x / 2]);
      const int pair = std::min(2, p.width - x);
      for (int i = 0; i < pair; ++i) {
        const int32_t l = t.luma[y[x + i]];
        out[0] = Clip(t, l + c.blue);
        out[1] = Clip(t, l + c.green);
        out[2] = Clip(t, l + c.red);
        out += 3;
      }
    }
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
      out[x] = static_cast<uint16_t>(t.red565[Clip(t, l + c.red)] | t.green565[Clip(t, l + c.green)] |
                                     t.blue565[Clip(t, l + c.blue)]);
    }
  }
}

void PackYuy2(const PlanarPicture& p, uint8_t* destination, std::ptrdiff_t stride) {
  if (p.empty() || !destination) return;
  const int pairs = p.width / 2;
  for (int row = 0; row < p.height; ++row) {
    const uint8_t* __restrict y = p.y + static_cast<std::ptrdiff_t>(row) * p.y_stride;
    const uint8_t* __restrict u = p.u + static_cast<std::ptrdiff_t>(row / 2) * p.uv_stride;
    const uint8_t* __restrict v = p.v + static_cast<std::ptrdiff_t>(row / 2) * p.uv_stride;
    uint8_t* __restrict out = destination + static_cast<std::ptrdiff_t>(row) * stride;
    // A plain interleave the compiler turns into vector shuffles.
    for (int i = 0; i < pairs; ++i) {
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
