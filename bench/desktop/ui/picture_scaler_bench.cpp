// The video windows' scaling step, per picture: a decoded 4:2:0 picture (D1
// and 1080p) into a 427 x 206 window, as 32-bit pixels.
//   - program: PictureScaler, our plane scaler and conversion, band by band;
//   - whole planes: the same scaler on whole planes, then the conversion;
//   - libswscale: bilinear scaling to 4:4:4 at the window's size, then our
//     conversion (the path the plane scaler replaced);
//   - planes only: the scaling to 4:4:4 alone, ours against libswscale's.
// Each size is measured twice: on one picture again and again (in cache),
// and going through a ring of different pictures larger than the
// processor's caches (from memory, where a decoder's picture may be by the
// time it is shown; reading it then costs as much as the scaling). Repetitions
// alternate between the paths; each figure is the median thread time per
// picture, and the ratios are against libswscale measured in the same run.
//
//   picture_scaler_bench [repetitions]     (default 15; a release build)
extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "bench_verdict.h"
#include "display/video_sink.h"
#include "ui/picture_scaler.h"
#include "ui/plane_scaler.h"
#include "ui/yuv444_pixels.h"

namespace {

using palomer::ui::PlaneScaler;
using palomer::ui::PlaneSource;
using platform::display::Picture;
using platform::display::PixelFormat;

constexpr int kWidth = 427, kHeight = 206;
constexpr int kPictures = 50;                     // per timed run
constexpr std::size_t kRingBytes = 96u << 20;     // more than the caches hold

struct Source {
  int width, height;
  std::vector<uint8_t> y, u, v;
  Source(int w, int h) : width(w), height(h), y(std::size_t(w) * h), u(std::size_t(w / 2) * (h / 2)), v(u.size()) {
    std::mt19937 random(w);
    for (auto* plane : {&y, &u, &v})
      for (std::size_t i = 0; i < plane->size(); ++i) (*plane)[i] = uint8_t((i * 7 + (i / w) * 3) ^ (random() & 15));
  }
  Picture View() const {
    Picture p;
    p.format = PixelFormat::kYuv420;
    p.width = width, p.height = height;
    p.y = y.data(), p.u = u.data(), p.v = v.data();
    p.y_stride = width, p.uv_stride = width / 2;
    return p;
  }
};

// Thread time per picture of `kPictures` runs of `step`, in milliseconds.
double MsPerPicture(const std::function<void()>& step) {
  const double t0 = bench::ThreadCpuSeconds();
  for (int i = 0; i < kPictures; ++i) step();
  return 1e3 * (bench::ThreadCpuSeconds() - t0) / kPictures;
}

void Measure(const char* label, int width, int height, bool from_memory, int repetitions) {
  const std::size_t count =
      from_memory ? std::max<std::size_t>(2, kRingBytes / (std::size_t(width) * height * 3 / 2)) : 1;
  std::vector<Source> ring;
  for (std::size_t i = 0; i < count; ++i) ring.emplace_back(width, height);
  std::size_t next = 0;
  Picture picture = ring[0].View();
  std::vector<uint32_t> pixels(std::size_t(kWidth) * kHeight);
  auto* target = reinterpret_cast<uint8_t*>(pixels.data());
  const int row = (kWidth + 63) / 64 * 64;
  std::vector<uint8_t> planes(std::size_t(row) * kHeight * 3 + 256);
  uint8_t* const scaled[4] = {planes.data(), planes.data() + row * kHeight, planes.data() + 2 * row * kHeight, nullptr};
  const int scaled_stride[4] = {row, row, row, 0};

  palomer::ui::PictureScaler program;
  PlaneScaler luma, chroma;
  SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_YUV444P,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
  const uint8_t* src[4] = {};
  const int src_stride[4] = {picture.y_stride, picture.uv_stride, picture.uv_stride, 0};
  PlaneSource py{nullptr, picture.y_stride, width, height};
  PlaneSource pu{nullptr, picture.uv_stride, width / 2, height / 2}, pv = pu;
  // The next picture of the ring.
  auto advance = [&] {
    picture = ring[next].View();
    next = (next + 1) % ring.size();
    src[0] = py.data = picture.y;
    src[1] = pu.data = picture.u;
    src[2] = pv.data = picture.v;
  };
  const palomer::ui::Yuv444Planes planes444{scaled[0], scaled[1], scaled[2], row};

  auto ours_planes = [&] {
    advance();
    luma.Scale(py, scaled[0], row, kWidth, kHeight);
    chroma.Scale(pu, scaled[1], row, kWidth, kHeight);
    chroma.Scale(pv, scaled[2], row, kWidth, kHeight);
  };
  auto sws_planes = [&] { advance(), sws_scale(sws, src, src_stride, 0, height, scaled, scaled_stride); };
  const std::function<void()> steps[] = {
      [&] { advance(), program.ToBgrx(picture, target, 4 * kWidth, kWidth, kHeight); },
      [&] { ours_planes(), palomer::ui::Yuv444ToBgrx(planes444, kWidth, kHeight, target, 4 * kWidth); },
      [&] { sws_planes(), palomer::ui::Yuv444ToBgrx(planes444, kWidth, kHeight, target, 4 * kWidth); },
      ours_planes,
      sws_planes,
  };
  constexpr int kSteps = sizeof steps / sizeof steps[0];
  std::vector<double> times[kSteps];
  for (const auto& step : steps) step();  // warm-up: filters and contexts made
  for (int r = 0; r < repetitions; ++r)
    for (int s = 0; s < kSteps; ++s) times[s].push_back(MsPerPicture(steps[s]));
  sws_freeContext(sws);

  double m[kSteps];
  for (int s = 0; s < kSteps; ++s) m[s] = bench::Median(times[s]);
  std::printf("%s %d x %d into %d x %d, %s, ms per picture (medians of %d):\n", label, width, height, kWidth,
              kHeight, from_memory ? "from memory" : "in cache", repetitions);
  std::printf("  program (plane scaler, bands):        %.3f  = %.2f x the libswscale path\n", m[0], m[0] / m[2]);
  std::printf("  plane scaler on whole planes:          %.3f  = %.2f x\n", m[1], m[1] / m[2]);
  std::printf("  libswscale to 4:4:4, then conversion:  %.3f\n", m[2]);
  std::printf("  scaling to 4:4:4 alone, ours:          %.3f  = %.2f x libswscale's %.3f\n", m[3], m[3] / m[4], m[4]);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  for (bool from_memory : {false, true}) {
    Measure("D1", 704, 576, from_memory, repetitions);
    Measure("1080p", 1920, 1080, from_memory, repetitions);
  }
  return 0;
}
