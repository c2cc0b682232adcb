#include "core/live_view/video_surface_sink.h"

#include <QEvent>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "ui/video_static.h"

namespace palomer {

namespace {

using platform::display::Picture;
using platform::display::PixelFormat;

AVPixelFormat SourceFormat(PixelFormat format) {
  switch (format) {
    case PixelFormat::kYuy2: return AV_PIX_FMT_YUYV422;
    case PixelFormat::kRgb565: return AV_PIX_FMT_RGB565LE;
    case PixelFormat::kBgr24BottomUp: return AV_PIX_FMT_BGR24;
  }
  return AV_PIX_FMT_NONE;
}

// QImage::Format_RGB32 holds B, G, R, X bytes in memory on this platform.
constexpr AVPixelFormat kTargetFormat = AV_PIX_FMT_BGRA;

}  // namespace

VideoSurfaceSink::VideoSurfaceSink(CVideoStatic* surface) : surface_(surface) {
  callbacks_.capabilities = Capabilities();
  callbacks_.present = &VideoSurfaceSink::PresentCallback;
  callbacks_.clear = &VideoSurfaceSink::ClearCallback;
  if (surface) {
    surface->installEventFilter(this);
    TrackSurface();
  }
  window_ = QZ_DVR_MEDIA_RegisterVideoSink(&callbacks_, this);
}

VideoSurfaceSink::~VideoSurfaceSink() {
  if (window_) QZ_DVR_MEDIA_UnregisterVideoSink(window_);
  window_ = nullptr;
  sws_freeContext(scaler_);
  if (surface_) surface_->removeEventFilter(this);
}

void VideoSurfaceSink::PresentCallback(void* user, const QZ_DVR_MEDIA_PICTURE_S* p) {
  if (!user || !p) return;
  Picture picture;
  switch (p->format) {
    case QZ_MEDIA_PIXEL_YUY2: picture.format = PixelFormat::kYuy2; break;
    case QZ_MEDIA_PIXEL_RGB565: picture.format = PixelFormat::kRgb565; break;
    case QZ_MEDIA_PIXEL_BGR24: picture.format = PixelFormat::kBgr24BottomUp; break;
    default: return;
  }
  picture.width = p->width;
  picture.height = p->height;
  picture.pixels = p->pixels;
  picture.stride = p->stride;
  picture.y = p->y;
  picture.u = p->u;
  picture.v = p->v;
  picture.y_stride = p->y_stride;
  picture.uv_stride = p->uv_stride;
  static_cast<VideoSurfaceSink*>(user)->Present(picture);
}

void VideoSurfaceSink::ClearCallback(void* user) {
  if (user) static_cast<VideoSurfaceSink*>(user)->Clear();
}

void VideoSurfaceSink::Present(const Picture& picture) {
  presented_.fetch_add(1);
  const int tw = width_.load(), th = height_.load();
  if (!visible_.load() || tw < 2 || th < 2) return;  // nobody can see it
  if (!picture.pixels || picture.width < 2 || picture.height < 2) return;
  const std::size_t row = platform::display::RowBytes(picture.format, picture.width);
  if (picture.stride < 0 ? static_cast<std::size_t>(-picture.stride) < row
                         : static_cast<std::size_t>(picture.stride) < row)
    return;
  const AVPixelFormat from = SourceFormat(picture.format);
  scaler_ = sws_getCachedContext(scaler_, picture.width, picture.height, from, tw, th, kTargetFormat,
                                 SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler_) return;

  QImage out;
  {
    std::lock_guard<std::mutex> hold(lock_);
    out = std::move(spare_);
  }
  if (out.width() != tw || out.height() != th || out.format() != QImage::Format_RGB32)
    out = QImage(tw, th, QImage::Format_RGB32);
  if (out.isNull()) return;

  // Bottom-up rows are read from the last row in memory upwards.
  const uint8_t* source = picture.pixels;
  int source_stride = static_cast<int>(picture.stride);
  if (picture.format == PixelFormat::kBgr24BottomUp) {
    source = picture.pixels + static_cast<std::ptrdiff_t>(picture.height - 1) * picture.stride;
    source_stride = -source_stride;
  }
  const uint8_t* const src[4] = {source, nullptr, nullptr, nullptr};
  const int src_stride[4] = {source_stride, 0, 0, 0};
  uint8_t* const dst[4] = {out.bits(), nullptr, nullptr, nullptr};
  const int dst_stride[4] = {static_cast<int>(out.bytesPerLine()), 0, 0, 0};
  if (sws_scale(scaler_, src, src_stride, 0, picture.height, dst, dst_stride) != th) return;

  bool post = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (spare_.isNull()) spare_ = std::move(ready_);  // a picture nobody took yet
    ready_ = std::move(out);
    post = !posted_;
    posted_ = true;
  }
  if (post) PostDelivery();
}

void VideoSurfaceSink::Clear() {
  bool post = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    ready_ = QImage();
    clear_ = true;
    post = !posted_;
    posted_ = true;
  }
  if (post) PostDelivery();
}

void VideoSurfaceSink::Reset() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ready_ = QImage();
    clear_ = false;
  }
  if (surface_) surface_->ClearPicture();
}

void VideoSurfaceSink::PostDelivery() {
  // A queued call to this object: dropped by Qt if the sink is gone by then.
  QMetaObject::invokeMethod(this, [this] { Deliver(); }, Qt::QueuedConnection);
}

void VideoSurfaceSink::Deliver() {
  QImage picture;
  bool clear = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    picture = std::move(ready_);
    clear = clear_;
    clear_ = false;
    posted_ = false;
  }
  if (!surface_) return;
  // A picture still waiting here arrived after the clear.
  if (clear) surface_->ClearPicture();
  if (picture.isNull()) return;
  QImage old = surface_->ShowPicture(std::move(picture));
  delivered_.fetch_add(1);
  std::lock_guard<std::mutex> hold(lock_);
  if (spare_.isNull() && old.width() == width_.load() && old.height() == height_.load()) spare_ = std::move(old);
}

bool VideoSurfaceSink::eventFilter(QObject* watched, QEvent* event) {
  if (watched == surface_) {
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide: TrackSurface(); break;
      default: break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void VideoSurfaceSink::TrackSurface() {
  if (!surface_) return;
  width_.store(surface_->width());
  height_.store(surface_->height());
  visible_.store(surface_->isVisible());
}

}  // namespace palomer
