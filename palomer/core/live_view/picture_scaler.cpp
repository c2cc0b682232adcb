/*
 * Scales a picture to a caller's 32-bit buffer with libswscale. ToBgrx checks both ends, obtains a
 * context for this pair of sizes and formats, sets the plane pointers and converts in one call.
 * The context stays in the object between calls, so two threads must not convert through the same
 * object at once.
 */
#include "core/live_view/picture_scaler.h"

#include <cstddef>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace palomer {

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

bool Complete(const Picture& p) {
  if (p.width < 2 || p.height < 2) return false;
  // Chroma rows round up for odd widths: a width of 5 needs a uv_stride of at least 3.
  if (p.format == PixelFormat::kYuv420)
    return p.y && p.u && p.v && p.y_stride >= p.width && p.uv_stride >= (p.width + 1) / 2;
  const std::size_t row = platform::display::RowBytes(p.format, p.width);
  // The stride may be negative, so its magnitude is compared with the row size.
  const std::size_t stride = static_cast<std::size_t>(p.stride < 0 ? -p.stride : p.stride);
  return p.pixels && row > 0 && stride >= row;
}

}  // namespace

PictureScaler::~PictureScaler() { sws_freeContext(context_); }

bool PictureScaler::ToBgrx(const Picture& picture, uint8_t* target, std::ptrdiff_t stride, int width, int height) {
  if (!target || width < 1 || height < 1 || stride < 4 * static_cast<std::ptrdiff_t>(width)) return false;
  if (!Complete(picture)) return false;
  // Reuses the old context when no parameter changed; otherwise it frees that one and returns a
  // new one, so the result must replace context_.
  context_ = sws_getCachedContext(context_, picture.width, picture.height, SourceFormat(picture.format), width,
                                  height, AV_PIX_FMT_BGRA, kScaling, nullptr, nullptr, nullptr);
  if (!context_) return false;

  const uint8_t* src[4] = {};
  int src_stride[4] = {};
  switch (picture.format) {
    case PixelFormat::kYuv420:
      src[0] = picture.y, src[1] = picture.u, src[2] = picture.v;
      src_stride[0] = picture.y_stride, src_stride[1] = src_stride[2] = picture.uv_stride;
      break;
    case PixelFormat::kBgr24BottomUp:
      // Bottom-up rows are read from the last row in memory upwards.
      src[0] = picture.pixels + static_cast<std::ptrdiff_t>(picture.height - 1) * picture.stride;
      // With height 4 and stride 12, reading starts at byte 36 and steps by -12.
      src_stride[0] = static_cast<int>(-picture.stride);
      break;
    default:
      src[0] = picture.pixels;
      src_stride[0] = static_cast<int>(picture.stride);
      break;
  }
  uint8_t* const dst[4] = {target, nullptr, nullptr, nullptr};
  const int dst_stride[4] = {static_cast<int>(stride), 0, 0, 0};
  // sws_scale returns the number of rows written, so fewer than height counts as failure.
  return sws_scale(context_, src, src_stride, 0, picture.height, dst, dst_stride) == height;
}

}  // namespace palomer
