// The planes-to-pixels step of the video windows against the conversion
// worked out exactly: every sample within one level, on a table of edge
// levels (colours past what the pixels can hold clamp, never wrap) and on
// random planes, at widths that leave vector tails; and for every level of
// the three planes, the bytes of the fixed-point conversion the windows use,
// whichever build the processor runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "ui/yuv444_pixels.h"

namespace palomer::ui {
namespace {

struct Planes {
  int width, height, stride;
  std::vector<uint8_t> y, u, v;
  Planes(int w, int h) : width(w), height(h), stride(w + 5), y(stride * h), u(stride * h), v(stride * h) {}
  Yuv444Planes View() const { return {y.data(), u.data(), v.data(), stride}; }
};

// Limited-range BT.601 to full-range RGB, exactly, clamped to 0..255.
std::vector<uint8_t> Reference(const Planes& p) {
  std::vector<uint8_t> out(std::size_t(p.width) * p.height * 4);
  auto level = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); };
  for (int row = 0; row < p.height; ++row)
    for (int x = 0; x < p.width; ++x) {
      const int at = row * p.stride + x;
      const double y = (p.y[at] - 16) * 255.0 / 219, u = (p.u[at] - 128) * 255.0 / 224,
                   v = (p.v[at] - 128) * 255.0 / 224;
      uint8_t* o = out.data() + (std::size_t(row) * p.width + x) * 4;
      o[0] = level(y + 1.772 * u);
      o[1] = level(y - 0.344136 * u - 0.714136 * v);
      o[2] = level(y + 1.402 * v);
      o[3] = 0xFF;
    }
  return out;
}

void ExpectCloseToReference(const Planes& p) {
  const std::vector<uint8_t> want = Reference(p);
  std::vector<uint8_t> got(want.size() + 8, 0x5A);  // past the last row stays untouched
  ASSERT_TRUE(Yuv444ToBgrx(p.View(), p.width, p.height, got.data(), p.width * 4));
  int worst = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (i % 4 == 3) {
      ASSERT_EQ(got[i], 0xFF) << "alpha at byte " << i;
      continue;
    }
    worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
  }
  EXPECT_LE(worst, 1) << p.width << " x " << p.height;
  for (std::size_t i = want.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0x5A) << "wrote past the target";
}

TEST(Yuv444Pixels, EdgeLevelsClampAndMatchTheExactConversion) {
  const uint8_t levels[] = {0, 1, 16, 17, 64, 127, 128, 129, 200, 235, 236, 240, 254, 255};
  constexpr int n = sizeof levels;
  Planes p(n * n, n);  // every (u, v) pair on each row, each luma level on its own row
  for (int row = 0; row < n; ++row)
    for (int x = 0; x < n * n; ++x) {
      p.y[row * p.stride + x] = levels[row];
      p.u[row * p.stride + x] = levels[x / n];
      p.v[row * p.stride + x] = levels[x % n];
    }
  ExpectCloseToReference(p);
}

TEST(Yuv444Pixels, RandomPlanesMatchTheExactConversion) {
  std::mt19937 random(7);
  for (const auto& [w, h] : {std::pair{1, 1}, {3, 2}, {17, 5}, {427, 206}, {64, 3}}) {
    Planes p(w, h);
    for (auto* plane : {&p.y, &p.u, &p.v})
      for (auto& b : *plane) b = uint8_t(random());
    ExpectCloseToReference(p);
  }
}

// The conversion in 16.16 fixed point, rounded once: the bytes every build
// gives.
uint32_t FixedPoint(int y, int u, int v) {
  const int luma = (y - 16) * 76309 + (1 << 15), cb = u - 128, cr = v - 128;
  auto level = [](int value) { return uint32_t(std::clamp(value >> 16, 0, 255)); };
  return level(luma + cb * 132201) | level(luma - cb * 25675 - cr * 53279) << 8 | level(luma + cr * 104597) << 16 |
         0xFF000000u;
}

TEST(Yuv444Pixels, EveryLevelGivesTheFixedPointBytes) {
  // A row a luma level: every (u, v) pair, then some again, so the vector
  // code also meets pairs at other places and leaves a tail.
  constexpr int kWidth = 65536 + 45;
  Planes p(kWidth, 1);
  std::vector<uint32_t> got(kWidth);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      p.y[x] = uint8_t(y);
      p.u[x] = uint8_t((x + (x >= 65536 ? 7 : 0)) >> 8);
      p.v[x] = uint8_t(x + (x >= 65536 ? 7 : 0));
    }
    ASSERT_TRUE(Yuv444ToBgrx(p.View(), kWidth, 1, reinterpret_cast<uint8_t*>(got.data()), kWidth * 4));
    for (int x = 0; x < kWidth; ++x)
      ASSERT_EQ(got[x], FixedPoint(y, p.u[x], p.v[x])) << "y " << y << " u " << int(p.u[x]) << " v " << int(p.v[x]);
  }
}

TEST(Yuv444Pixels, RefusesWhatDoesNotFit) {
  Planes p(8, 2);
  std::vector<uint32_t> out(8 * 2 + 1);
  auto* target = reinterpret_cast<uint8_t*>(out.data());
  EXPECT_TRUE(Yuv444ToBgrx(p.View(), 8, 2, target, 32));
  Yuv444Planes missing = p.View();
  missing.v = nullptr;
  EXPECT_FALSE(Yuv444ToBgrx(missing, 8, 2, target, 32));
  EXPECT_FALSE(Yuv444ToBgrx(p.View(), 8, 2, nullptr, 32));
  EXPECT_FALSE(Yuv444ToBgrx(p.View(), 8, 2, target, 31));      // a row would not fit
  EXPECT_FALSE(Yuv444ToBgrx(p.View(), 8, 2, target + 1, 32));  // pixels not on 4-byte bounds
  EXPECT_FALSE(Yuv444ToBgrx(p.View(), 0, 2, target, 32));
  EXPECT_FALSE(Yuv444ToBgrx(p.View(), p.stride + 1, 2, target, 4 * (p.stride + 1)));  // wider than the planes
}

}  // namespace
}  // namespace palomer::ui
