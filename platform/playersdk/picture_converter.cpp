#include "playersdk/picture_converter.h"

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace playersdk {
namespace {

constexpr int kScaleFlags = SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;

}  // namespace

PictureConverter::~PictureConverter() {
  sws_freeContext(planes_context_);
  sws_freeContext(pixels_context_);
  sws_freeContext(snapshot_context_);
}

bool PictureConverter::Convert(SwsContext** context, const AVFrame* frame, int width, int height, int format,
                               uint8_t* const dst[4], const int dst_stride[4]) {
  *context = sws_getCachedContext(*context, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                  width, height, static_cast<AVPixelFormat>(format), kScaleFlags, nullptr, nullptr,
                                  nullptr);
  if (!*context) return false;
  return sws_scale(*context, frame->data, frame->linesize, 0, frame->height, dst, dst_stride) == height;
}

bool PictureConverter::ForSink(const AVFrame* frame, unsigned capabilities, platform::display::Picture* picture) {
  using platform::display::PixelFormat;
  const int w = frame->width, h = frame->height;
  if (w <= 0 || h <= 0) return false;
  *picture = platform::display::Picture{};
  picture->width = w;
  picture->height = h;
  // The 4:2:0 planes: the decoder's own when it gives 4:2:0.
  if (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P) {
    picture->y = frame->data[0];
    picture->u = frame->data[1];
    picture->v = frame->data[2];
    picture->y_stride = frame->linesize[0];
    picture->uv_stride = frame->linesize[1];
  } else {
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    planes_.resize(static_cast<std::size_t>(w) * h + 2 * static_cast<std::size_t>(cw) * ch + 64);
    uint8_t* dst[4] = {planes_.data(), planes_.data() + static_cast<std::size_t>(w) * h,
                       planes_.data() + static_cast<std::size_t>(w) * h + static_cast<std::size_t>(cw) * ch, nullptr};
    const int stride[4] = {w, cw, cw, 0};
    if (!Convert(&planes_context_, frame, w, h, AV_PIX_FMT_YUV420P, dst, stride)) return false;
    picture->y = dst[0];
    picture->u = dst[1];
    picture->v = dst[2];
    picture->y_stride = w;
    picture->uv_stride = cw;
  }
  if ((capabilities & platform::display::kTakesYuv420) && !(capabilities & platform::display::kTakesYuy2)) {
    // The sink converts the planes itself: no packed pixels at all.
    picture->format = PixelFormat::kYuv420;
    return true;
  }
  PixelFormat form = PixelFormat::kBgr24BottomUp;
  if (capabilities & platform::display::kTakesYuy2)
    form = PixelFormat::kYuy2;
  else if (capabilities & platform::display::kTakesRgb565)
    form = PixelFormat::kRgb565;
  const std::size_t row = platform::display::RowBytes(form, w);
  pixels_.resize(row * static_cast<std::size_t>(h) + 64);
  picture->format = form;
  picture->pixels = pixels_.data();
  picture->stride = static_cast<std::ptrdiff_t>(row);
  if (form == PixelFormat::kBgr24BottomUp) return ToBgrBottomUp(frame, w, h, pixels_.data(), static_cast<int>(row));
  uint8_t* dst[4] = {pixels_.data(), nullptr, nullptr, nullptr};
  const int stride[4] = {static_cast<int>(row), 0, 0, 0};
  return Convert(&pixels_context_, frame, w, h, form == PixelFormat::kYuy2 ? AV_PIX_FMT_YUYV422 : AV_PIX_FMT_RGB565LE,
                 dst, stride);
}

bool PictureConverter::ToBgrBottomUp(const AVFrame* frame, int width, int height, uint8_t* out, int stride) {
  // Converted top-down into a scratch buffer with room past its end (the
  // scaler may write a little beyond a row), then copied row by row upside
  // down, so nothing outside width x 3 bytes of each row is touched.
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  const std::size_t scratch_stride = (row + 63) & ~std::size_t{63};
  scratch_.resize(scratch_stride * static_cast<std::size_t>(height) + 64);
  uint8_t* dst[4] = {scratch_.data(), nullptr, nullptr, nullptr};
  const int dst_stride[4] = {static_cast<int>(scratch_stride), 0, 0, 0};
  if (!Convert(&snapshot_context_, frame, width, height, AV_PIX_FMT_BGR24, dst, dst_stride)) return false;
  for (int y = 0; y < height; ++y)
    std::memcpy(out + static_cast<std::ptrdiff_t>(height - 1 - y) * stride,
                scratch_.data() + static_cast<std::size_t>(y) * scratch_stride, row);
  return true;
}

}  // namespace playersdk
