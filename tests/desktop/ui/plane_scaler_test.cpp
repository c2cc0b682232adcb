// The video windows' plane scaler on a table of reductions, enlargements,
// odd, one-sample-wide and unchanged sizes: within one level of the same
// tent filter worked out in floating point, close in peak signal to noise
// to libswscale's bilinear scaling of the same plane (8-bit grey), the same
// bytes from the wide vector builds and the plain one, the same bytes whether
// scaled whole or in bands, and nothing written past a row.
#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "ui/plane_scaler.h"

namespace palomer::ui {
namespace {

constexpr uint8_t kCanary = 0xA5;

struct Plane {
  int width, height;
  std::ptrdiff_t stride;
  std::vector<uint8_t> bytes;
  Plane(int w, int h, int spare = 0) : width(w), height(h), stride(w + spare), bytes(stride * h, kCanary) {}
  uint8_t& at(int x, int y) { return bytes[y * stride + x]; }
  PlaneSource Source() const { return {bytes.data(), stride, width, height}; }
};

// Smooth shading, fine stripes (what shimmers when shrunk badly), hard edges
// and some noise: every kind of detail a camera picture has.
Plane TestPicture(int w, int h) {
  Plane p(w, h, 7);
  std::mt19937 random(w * 131 + h);
  std::uniform_int_distribution<int> noise(-12, 12);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double v = 60 + 120.0 * x / std::max(1, w - 1) * (0.5 + 0.5 * y / std::max(1, h - 1));
      if (x % 3 == 0 && y > h / 2) v += 50;                      // stripes a pixel wide
      if (x > w / 3 && x < w / 2 && y > h / 4 && y < h / 3) v = 245;  // a bright block
      if ((x + y) % 29 < 2) v = 10;                                  // dark diagonals
      p.at(x, y) = static_cast<uint8_t>(std::clamp<int>(std::lround(v) + noise(random), 0, 255));
    }
  return p;
}

// libswscale's bilinear scaling, the reference the windows used before.
bool Swscale(const Plane& in, Plane& out) {
  SwsContext* c = sws_getContext(in.width, in.height, AV_PIX_FMT_GRAY8, out.width, out.height, AV_PIX_FMT_GRAY8,
                                 SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!c) return false;
  const uint8_t* src[4] = {in.bytes.data()};
  const int src_stride[4] = {static_cast<int>(in.stride)};
  uint8_t* dst[4] = {out.bytes.data()};
  const int dst_stride[4] = {static_cast<int>(out.stride)};
  const int rows = sws_scale(c, src, src_stride, 0, in.height, dst, dst_stride);
  sws_freeContext(c);
  return rows == out.height;
}

// One dimension of the tent filter in floating point: target sample i
// centred at (i + 1/2) * source / target - 1/2, the tent reaching one sample
// either side, or source / target samples when shrinking; samples past an
// edge count as the edge sample; the weights summed to one. Each target
// sample's weights start at source sample `first`.
struct Weights {
  int first = 0;
  std::vector<double> w;
};

std::vector<Weights> TentWeights(int source, int target) {
  const double ratio = double(source) / target, reach = std::max(1.0, ratio);
  std::vector<Weights> all(target);
  for (int i = 0; i < target; ++i) {
    const double centre = (i + 0.5) * ratio - 0.5;
    const int lo = int(std::floor(centre - reach)), hi = int(std::ceil(centre + reach));
    Weights& t = all[i];
    t.first = std::clamp(lo, 0, source - 1);
    t.w.assign(std::clamp(hi, 0, source - 1) - t.first + 1, 0.0);
    double total = 0;
    for (int k = lo; k <= hi; ++k) {
      const double w = std::max(0.0, 1 - std::abs(k - centre) / reach);
      t.w[std::clamp(k, 0, source - 1) - t.first] += w;
      total += w;
    }
    for (double& w : t.w) w /= total;
  }
  return all;
}

// How far the samples lie from the floating-point tent filter: the largest
// difference in levels, and the samples that round the other way although
// their exact value lies clear of a half (more than the fixed point's own
// error of a few hundredths of a level).
struct Difference {
  int worst = 0;
  int misrounded = 0;
};

Difference AgainstTheExactTent(const Plane& in, const Plane& out) {
  const auto across = TentWeights(in.width, out.width), down = TentWeights(in.height, out.height);
  std::vector<double> along(std::size_t(in.height) * out.width, 0.0);  // each source row filtered along
  for (int k = 0; k < in.height; ++k)
    for (int x = 0; x < out.width; ++x)
      for (std::size_t j = 0; j < across[x].w.size(); ++j)
        along[k * out.width + x] += across[x].w[j] * in.bytes[k * in.stride + across[x].first + j];
  Difference d;
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      double v = 0;
      for (std::size_t j = 0; j < down[y].w.size(); ++j) v += down[y].w[j] * along[(down[y].first + j) * out.width + x];
      const int off = std::abs(int(std::lround(v)) - int(out.bytes[y * out.stride + x]));
      d.worst = std::max(d.worst, off);
      if (off != 0 && std::abs(v - std::floor(v) - 0.5) > 0.1) ++d.misrounded;
    }
  return d;
}

double Psnr(const Plane& a, const Plane& b) {
  double squares = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const double d = double(a.bytes[y * a.stride + x]) - double(b.bytes[y * b.stride + x]);
      squares += d * d;
    }
  const double mse = squares / (double(a.width) * a.height);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct Case {
  const char* what;
  int sw, sh, tw, th;
  double min_db;  // against libswscale
};

// libswscale trims its tent to two samples less than the source's size, so
// on sources of a few samples it differs from the full tent by design.

TEST(PlaneScaler, MatchesSwscaleBilinearOnATableOfSizes) {
  const Case cases[] = {
      {"shrink 1.6", 704, 576, 440, 360, 45},
      {"shrink 2.8 (D1 into a 16-layout cell)", 704, 576, 251, 206, 45},
      {"shrink 4.5 (1080p into a 16-layout cell)", 1920, 1080, 427, 240, 45},
      {"shrink 8", 1920, 1080, 240, 135, 45},
      {"D1 to 427 x 206", 704, 576, 427, 206, 45},
      {"1080p into the local player's window", 1920, 1080, 630, 478, 45},
      {"its chroma", 960, 540, 630, 478, 45},
      {"shrink 3.7 along, 17 samples", 63, 40, 17, 11, 45},
      {"chroma: enlarge along, shrink down", 352, 288, 427, 206, 45},
      {"enlarge 4", 176, 144, 704, 576, 45},
      {"odd sizes", 333, 177, 101, 59, 45},
      {"unchanged", 97, 61, 97, 61, 99},
      {"one column to three", 1, 50, 3, 20, 45},
      {"one row to a shorter one", 50, 1, 20, 1, 45},
      {"one row to three longer ones", 20, 1, 50, 3, 45},
      {"to one sample", 40, 30, 1, 1, 45},
      {"to one column (libswscale's tent trimmed to 5 samples)", 7, 5, 1, 9, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Plane in = TestPicture(c.sw, c.sh);
    Plane want(c.tw, c.th);
    ASSERT_TRUE(Swscale(in, want));

    Plane wide(c.tw, c.th, 5), avx2(c.tw, c.th, 5), plain(c.tw, c.th, 5), banded(c.tw, c.th, 5);
    PlaneScaler wide_scaler, avx2_scaler(PlaneScaler::Instructions::kAvx2),
        plain_scaler(PlaneScaler::Instructions::kBaseline);
    ASSERT_TRUE(wide_scaler.Scale(in.Source(), wide.bytes.data(), wide.stride, c.tw, c.th));
    ASSERT_TRUE(avx2_scaler.Scale(in.Source(), avx2.bytes.data(), avx2.stride, c.tw, c.th));
    ASSERT_TRUE(plain_scaler.Scale(in.Source(), plain.bytes.data(), plain.stride, c.tw, c.th));
    EXPECT_TRUE(wide.bytes == plain.bytes) << "the widest and plain builds differ";
    EXPECT_TRUE(avx2.bytes == plain.bytes) << "the 256-bit and plain builds differ";
    // In bands of 3 rows, by the scaler that did the whole plane.
    for (int first = 0; first < c.th; first += 3) {
      const int rows = std::min(3, c.th - first);
      ASSERT_TRUE(wide_scaler.ScaleRows(in.Source(), c.tw, c.th, first, rows, &banded.at(0, first), banded.stride));
    }
    EXPECT_TRUE(banded.bytes == wide.bytes) << "bands differ from the whole";

    for (int y = 0; y < c.th; ++y)
      for (int x = c.tw; x < wide.stride; ++x) ASSERT_EQ(wide.at(x, y), kCanary) << "wrote past row " << y;
    const Difference exact = AgainstTheExactTent(in, wide);
    EXPECT_LE(exact.worst, 1);
    EXPECT_EQ(exact.misrounded, 0);
    const double db = Psnr(wide, want);
    std::printf("  %-56s %4d x %-4d -> %4d x %-4d  %.1f dB against libswscale\n", c.what, c.sw, c.sh, c.tw, c.th,
                db);
    EXPECT_GE(db, c.min_db) << c.sw << " x " << c.sh << " -> " << c.tw << " x " << c.th;
  }
}

// A plain shrink worked out by hand: 4 samples to 2 spreads a tent of
// half-width 2 around positions 0.5 and 2.5, so each target sample weighs
// its source neighbours 1/8, 3/8, 3/8, 1/8 (the edge sample repeated).
TEST(PlaneScaler, HalvingWeighsTheNeighboursAsATent) {
  Plane in(4, 1);
  const uint8_t row[] = {0, 80, 160, 240};
  std::copy(std::begin(row), std::end(row), in.bytes.begin());
  uint8_t out[2] = {};
  PlaneScaler scaler;
  ASSERT_TRUE(scaler.Scale(in.Source(), out, 2, 2, 1));
  // (0 + 0 * 3 + 80 * 3 + 160) / 8 = 50 and (80 + 160 * 3 + 240 * 3 + 240) / 8 = 190.
  EXPECT_EQ(out[0], 50);
  EXPECT_EQ(out[1], 190);
}

TEST(PlaneScaler, RefusesWhatDoesNotFit) {
  const Plane in = TestPicture(16, 8);
  std::vector<uint8_t> out(64 * 64);
  PlaneScaler scaler;
  EXPECT_TRUE(scaler.Scale(in.Source(), out.data(), 10, 10, 6));
  PlaneSource missing = in.Source();
  missing.data = nullptr;
  EXPECT_FALSE(scaler.Scale(missing, out.data(), 10, 10, 6));
  EXPECT_FALSE(scaler.Scale(in.Source(), nullptr, 10, 10, 6));
  PlaneSource narrow = in.Source();
  narrow.stride = narrow.width - 1;  // rows would overlap
  EXPECT_FALSE(scaler.Scale(narrow, out.data(), 10, 10, 6));
  for (auto [w, h] : {std::pair{0, 8}, {16, 0}, {-1, 8}}) {
    PlaneSource empty = in.Source();
    empty.width = w, empty.height = h;
    EXPECT_FALSE(scaler.Scale(empty, out.data(), 10, 10, 6)) << w << " x " << h;
  }
  EXPECT_FALSE(scaler.Scale(in.Source(), out.data(), 10, 0, 6));
  EXPECT_FALSE(scaler.Scale(in.Source(), out.data(), 10, 10, 0));
  EXPECT_FALSE(scaler.Scale(in.Source(), out.data(), 9, 10, 6));  // target stride shorter than a row
  // Bands outside the target.
  EXPECT_FALSE(scaler.ScaleRows(in.Source(), 10, 6, -1, 2, out.data(), 10));
  EXPECT_FALSE(scaler.ScaleRows(in.Source(), 10, 6, 5, 2, out.data(), 10));
  EXPECT_FALSE(scaler.ScaleRows(in.Source(), 10, 6, 0, 0, out.data(), 10));
  EXPECT_TRUE(scaler.ScaleRows(in.Source(), 10, 6, 5, 1, out.data(), 10));
}

}  // namespace
}  // namespace palomer::ui
