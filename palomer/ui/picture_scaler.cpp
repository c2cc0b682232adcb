#include "ui/picture_scaler.h"

#include "ui/yuv444_pixels.h"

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

// Room past the scaled planes (alignment and the scaler's widest writes).
constexpr std::size_t kSpare = 256;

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
  // The chroma planes are scaled to full size with the luma (4:4:4), so the
  // colours are filtered as finely as the one-pass conversion would.
  context_ = sws_getCachedContext(context_, picture.width, picture.height, AV_PIX_FMT_YUV420P, width, height,
                                  AV_PIX_FMT_YUV444P, kScaling, nullptr, nullptr, nullptr);
  if (!context_) return false;
  // Rows start 64-byte aligned and the planes end with room to spare: the
  // scaler writes whole vector widths.
  const int row = (width + 63) / 64 * 64;
  const std::size_t plane = static_cast<std::size_t>(row) * height;
  const std::size_t bytes = 3 * plane + kSpare;
  if (planes_.size() != bytes) planes_.assign(bytes, 0);
  uint8_t* const base = planes_.data() + (64 - reinterpret_cast<uintptr_t>(planes_.data()) % 64) % 64;
  uint8_t* const scaled[4] = {base, base + plane, base + 2 * plane, nullptr};
  const int scaled_stride[4] = {row, row, row, 0};

  const uint8_t* const src[4] = {picture.y, picture.u, picture.v, nullptr};
  const int src_stride[4] = {picture.y_stride, picture.uv_stride, picture.uv_stride, 0};
  if (sws_scale(context_, src, src_stride, 0, picture.height, scaled, scaled_stride) != height) return false;

  return Yuv444ToBgrx({scaled[0], scaled[1], scaled[2], row}, width, height, target, stride);
}

}  // namespace palomer::ui
