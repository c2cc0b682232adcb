#include "ui/picture_scaler.h"

#include "ui/yuv444_pixels.h"

#include <algorithm>
#include <cstddef>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace palomer::ui {

namespace {

using platform::display::Picture;
using platform::display::PixelFormat;

AVPixelFormat SourceFormat(PixelFormat format) {
  switch (format) {
    case PixelFormat::kYuy2: return AV_PIX_FMT_YUYV422;
    case PixelFormat::kRgb565: return AV_PIX_FMT_RGB565LE;
    case PixelFormat::kBgr24BottomUp: return AV_PIX_FMT_BGR24;
    case PixelFormat::kYuv420: return AV_PIX_FMT_YUV420P;
  }
  return AV_PIX_FMT_NONE;
}

// Bilinear filtering that widens with the reduction, so a picture shrunk to a
// small window does not shimmer.
constexpr int kScaling = SWS_BILINEAR;

// Rows of the planes scaled and turned into pixels at a time: a band of all
// three planes stays in the first-level cache at a window's width.
constexpr int kBandRows = 8;

bool Complete(const Picture& p) {
  if (p.width < 2 || p.height < 2) return false;
  if (p.format == PixelFormat::kYuv420)
    return p.y && p.u && p.v && p.y_stride >= p.width && p.uv_stride >= (p.width + 1) / 2;
  const std::size_t row = platform::display::RowBytes(p.format, p.width);
  const std::size_t stride = static_cast<std::size_t>(p.stride < 0 ? -p.stride : p.stride);
  return p.pixels && row > 0 && stride >= row;
}

}  // namespace

PictureScaler::~PictureScaler() { sws_freeContext(context_); }

bool PictureScaler::ToBgrx(const Picture& picture, uint8_t* target, std::ptrdiff_t stride, int width, int height) {
  if (!target || width < 1 || height < 1 || stride < 4 * static_cast<std::ptrdiff_t>(width)) return false;
  if (!Complete(picture)) return false;
  if (picture.format == PixelFormat::kYuv420) return PlanesToBgrx(picture, target, stride, width, height);
  context_ = sws_getCachedContext(context_, picture.width, picture.height, SourceFormat(picture.format), width,
                                  height, AV_PIX_FMT_BGRA, kScaling, nullptr, nullptr, nullptr);
  if (!context_) return false;

  const uint8_t* src[4] = {};
  int src_stride[4] = {};
  switch (picture.format) {
    case PixelFormat::kBgr24BottomUp:
      // Bottom-up rows are read from the last row in memory upwards.
      src[0] = picture.pixels + static_cast<std::ptrdiff_t>(picture.height - 1) * picture.stride;
      src_stride[0] = static_cast<int>(-picture.stride);
      break;
    default:
      src[0] = picture.pixels;
      src_stride[0] = static_cast<int>(picture.stride);
      break;
  }
  uint8_t* const dst[4] = {target, nullptr, nullptr, nullptr};
  const int dst_stride[4] = {static_cast<int>(stride), 0, 0, 0};
  return sws_scale(context_, src, src_stride, 0, picture.height, dst, dst_stride) == height;
}

bool PictureScaler::PlanesToBgrx(const Picture& picture, uint8_t* target, std::ptrdiff_t stride, int width,
                                 int height) {
  // The chroma planes are scaled straight to the full target size, so the
  // colours are filtered as finely as the luma.
  const int chroma_width = (picture.width + 1) / 2, chroma_height = (picture.height + 1) / 2;
  const PlaneSource y{picture.y, picture.y_stride, picture.width, picture.height};
  const PlaneSource u{picture.u, picture.uv_stride, chroma_width, chroma_height};
  const PlaneSource v{picture.v, picture.uv_stride, chroma_width, chroma_height};
  const int row = (width + 63) / 64 * 64;
  const std::size_t plane = static_cast<std::size_t>(row) * kBandRows;
  if (bands_.size() != 3 * plane) bands_.assign(3 * plane, 0);
  uint8_t* const by = bands_.data();
  uint8_t* const bu = by + plane;
  uint8_t* const bv = bu + plane;
  for (int first = 0; first < height; first += kBandRows) {
    const int rows = std::min(kBandRows, height - first);
    if (!luma_.ScaleRows(y, width, height, first, rows, by, row) ||
        !chroma_.ScaleRows(u, width, height, first, rows, bu, row) ||
        !chroma_.ScaleRows(v, width, height, first, rows, bv, row) ||
        !Yuv444ToBgrx({by, bu, bv, row}, width, rows, target + first * stride, stride))
      return false;
  }
  return true;
}

}  // namespace palomer::ui
