#include "jpeg_planes.h"

namespace kvplayer::jpeg {
namespace {

uint8_t Truncated(double v) {
  const int i = static_cast<int>(v);
  return static_cast<uint8_t>(i < 0 ? 0 : i > 255 ? 255 : i);
}

}  // namespace

uint8_t LumaOf(uint8_t r, uint8_t g, uint8_t b) { return Truncated(0.299 * r + 0.587 * g + 0.114 * b); }
uint8_t CbOf(uint8_t r, uint8_t g, uint8_t b) { return Truncated(-0.168736 * r - 0.331264 * g + 0.5 * b + 128.0); }
uint8_t CrOf(uint8_t r, uint8_t g, uint8_t b) { return Truncated(0.5 * r - 0.418688 * g - 0.081312 * b + 128.0); }

Planes BuildPlanes(const uint8_t* pixels, int width, int height) {
  Planes p;
  p.width = width;
  p.height = height;
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  p.y.resize(w * h);
  p.chroma.resize(w * (h / 2));
  for (std::size_t row = 0; row < h; ++row) {
    // Image row `row` (top first) is row h - 1 - row of the bottom-up input.
    const uint8_t* in = pixels + (h - 1 - row) * w * 3;
    uint8_t* y = p.y.data() + row * w;
    uint8_t* c = p.chroma.data() + (row / 2) * w;
    for (std::size_t x = 0; x < w; ++x) {
      const uint8_t b = in[3 * x], g = in[3 * x + 1], r = in[3 * x + 2];
      y[x] = LumaOf(r, g, b);
      if (x % 2 != 0) continue;
      if (row % 2 == 0)
        c[x + 1] = CbOf(r, g, b);
      else
        c[x] = CrOf(r, g, b);
    }
  }
  return p;
}

}  // namespace kvplayer::jpeg
