// Time to encode a 1920 x 1080 picture at quality 100 with the snapshot
// encoder, against libjpeg-turbo encoding the same pixels (4:2:0, quality
// 100) in the same run. Prints both times per picture and their ratio.
// Build it in a release configuration for figures that mean anything.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "jpeg_encoder.h"

// After the standard headers: it uses size_t and FILE without including them.
#include <jpeglib.h>

namespace {

using Clock = std::chrono::steady_clock;

// A smooth picture with some noise, bottom-up B, G, R.
std::vector<unsigned char> Picture(int w, int h) {
  std::vector<unsigned char> p(static_cast<std::size_t>(w) * h * 3);
  std::mt19937 rng(5);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* px = &p[(static_cast<std::size_t>(y) * w + x) * 3];
      px[0] = static_cast<unsigned char>(x / 8 + rng() % 16);
      px[1] = static_cast<unsigned char>(y / 5 + rng() % 16);
      px[2] = static_cast<unsigned char>((x + y) / 12 + rng() % 16);
    }
  return p;
}

std::size_t Turbo(const std::vector<unsigned char>& bgr, int w, int h) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // Bottom-up input, as the snapshot encoder takes it.
    JSAMPROW row = const_cast<unsigned char*>(&bgr[static_cast<std::size_t>(h - 1 - c.next_scanline) * w * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  free(out);
  return size;
}

}  // namespace

int main() {
  constexpr int kW = 1920, kH = 1080, kRounds = 10;
  const auto pixels = Picture(kW, kH);
  CJpegEncoder encoder;
  std::vector<uint8_t> out;
  auto t0 = Clock::now();
  for (int i = 0; i < kRounds; ++i) encoder.Encode(100, pixels.data(), kW, kH, &out);
  const double ours = std::chrono::duration<double>(Clock::now() - t0).count() / kRounds;
  std::size_t turbo_size = 0;
  t0 = Clock::now();
  for (int i = 0; i < kRounds; ++i) turbo_size = Turbo(pixels, kW, kH);
  const double turbo = std::chrono::duration<double>(Clock::now() - t0).count() / kRounds;
  std::printf("snapshot encoder   %.2f ms per picture, %zu bytes\n", ours * 1e3, out.size());
  std::printf("libjpeg-turbo      %.2f ms per picture, %zu bytes\n", turbo * 1e3, turbo_size);
  std::printf("ratio              %.2f\n", ours / turbo);
  return 0;
}
