/*
 * Connects the media library's C callbacks to the C++ sink. The constructor registers a callback
 * table with the object itself as user pointer; the static callbacks cast that pointer back and
 * call Present or Clear, which pass on to the picture feed. In the other direction the feed asks
 * for a fresh picture through the registered window handle.
 */
#include "core/live_view/video_surface_sink.h"

#include "ui/video_static.h"

namespace palomer {

namespace {

using platform::display::Picture;
using platform::display::PixelFormat;

}  // namespace

VideoSurfaceSink::VideoSurfaceSink(CVideoStatic* surface) : feed_(surface) {
  // Called from a constructor, so this class's own Capabilities answers, even for a derived sink.
  callbacks_.capabilities = Capabilities();
  callbacks_.present = &VideoSurfaceSink::PresentCallback;
  callbacks_.clear = &VideoSurfaceSink::ClearCallback;
  window_ = QZ_DVR_MEDIA_RegisterVideoSink(&callbacks_, this);
  feed_.SetPictureWanted([this] {
    if (window_) QZ_DVR_MEDIA_RefreshVideoSink(window_);
  });
}

VideoSurfaceSink::~VideoSurfaceSink() {
  // This runs before the members are destroyed, so feed_ still exists for a callback that is under
  // way.
  if (window_) QZ_DVR_MEDIA_UnregisterVideoSink(window_);
  window_ = nullptr;
}

void VideoSurfaceSink::PresentCallback(void* user, const QZ_DVR_MEDIA_PICTURE_S* p) {
  if (!user || !p) return;
  Picture picture;
  switch (p->format) {
    case QZ_MEDIA_PIXEL_YUY2: picture.format = PixelFormat::kYuy2; break;
    case QZ_MEDIA_PIXEL_RGB565: picture.format = PixelFormat::kRgb565; break;
    case QZ_MEDIA_PIXEL_BGR24: picture.format = PixelFormat::kBgr24BottomUp; break;
    case QZ_MEDIA_PIXEL_YUV420: picture.format = PixelFormat::kYuv420; break;
    // A format without a counterpart here is dropped, and the feed never hears of it.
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
  picture.repeated = p->repeated != 0;
  static_cast<VideoSurfaceSink*>(user)->Present(picture);
}

void VideoSurfaceSink::ClearCallback(void* user) {
  if (user) static_cast<VideoSurfaceSink*>(user)->Clear();
}

}  // namespace palomer
