#include "core/live_view/video_surface_sink.h"

#include <QEvent>

#include "ui/video_static.h"

namespace palomer {

namespace {

using platform::display::Picture;
using platform::display::PixelFormat;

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
  if (surface_) surface_->removeEventFilter(this);
  if (top_ && top_ != surface_) top_->removeEventFilter(this);
}

void VideoSurfaceSink::PresentCallback(void* user, const QZ_DVR_MEDIA_PICTURE_S* p) {
  if (!user || !p) return;
  Picture picture;
  switch (p->format) {
    case QZ_MEDIA_PIXEL_YUY2: picture.format = PixelFormat::kYuy2; break;
    case QZ_MEDIA_PIXEL_RGB565: picture.format = PixelFormat::kRgb565; break;
    case QZ_MEDIA_PIXEL_BGR24: picture.format = PixelFormat::kBgr24BottomUp; break;
    case QZ_MEDIA_PIXEL_YUV420: picture.format = PixelFormat::kYuv420; break;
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
  QImage out;
  {
    std::lock_guard<std::mutex> hold(lock_);
    out = std::move(spare_);
  }
  if (out.width() != tw || out.height() != th || out.format() != QImage::Format_RGB32)
    out = QImage(tw, th, QImage::Format_RGB32);
  if (out.isNull()) return;

  if (!scaler_.ToBgrx(picture, out.bits(), out.bytesPerLine(), tw, th)) {
    std::lock_guard<std::mutex> hold(lock_);
    if (spare_.isNull()) spare_ = std::move(out);
    return;
  }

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
  } else if (watched == top_ && event->type() == QEvent::WindowStateChange) {
    TrackSurface();
  }
  return QObject::eventFilter(watched, event);
}

void VideoSurfaceSink::TrackSurface() {
  if (!surface_) return;
  QWidget* top = surface_->window();
  if (top != top_) {
    if (top_ && top_ != surface_) top_->removeEventFilter(this);
    top_ = top;
    if (top && top != surface_) top->installEventFilter(this);
  }
  width_.store(surface_->width());
  height_.store(surface_->height());
  visible_.store(surface_->isVisible() && !(top && top->isMinimized()));
}

}  // namespace palomer
