/*
 * Connects the engine's picture callbacks to the window's picture feed. The constructor registers
 * a callback table with this object as the user pointer; the static callbacks cast that pointer
 * back and pass pictures or clears to feed_. The engine calls are held by reference and must
 * outlive the sink.
 */
#include "player_video_sink.h"

#include "ui/video_static.h"

namespace kvplayer {

PlayerVideoSink::PlayerVideoSink(CVideoStatic* area, const EngineCalls& engine) : engine_(engine), feed_(area) {
  callbacks_.capabilities = QZ_PLAYER_SINK_TAKES_YUV420;
  callbacks_.present = &PlayerVideoSink::PresentCallback;
  callbacks_.clear = &PlayerVideoSink::ClearCallback;
  // The table is complete before its address is handed over. Without a register call window_ stays
  // null, and the destructor then skips unregistering.
  if (engine_.RegisterVideoSink) window_ = engine_.RegisterVideoSink(&callbacks_, this);
}

PlayerVideoSink::~PlayerVideoSink() {
  // Runs before feed_ is destroyed, as members go after the destructor's body.
  if (window_ && engine_.UnregisterVideoSink) engine_.UnregisterVideoSink(window_);
}

void PlayerVideoSink::PresentCallback(void* user, const QZ_PLAYER_PICTURE_S* p) {
  if (!user || !p) return;
  using platform::display::PixelFormat;
  platform::display::Picture picture;
  switch (p->format) {
    case QZ_PLAYER_PIXEL_YUY2: picture.format = PixelFormat::kYuy2; break;
    case QZ_PLAYER_PIXEL_RGB565: picture.format = PixelFormat::kRgb565; break;
    case QZ_PLAYER_PIXEL_BGR24: picture.format = PixelFormat::kBgr24BottomUp; break;
    case QZ_PLAYER_PIXEL_YUV420: picture.format = PixelFormat::kYuv420; break;
    // A picture in another format is dropped and never reaches the feed.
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
  picture.aspect_num = p->aspect_num;
  picture.aspect_den = p->aspect_den;
  static_cast<PlayerVideoSink*>(user)->feed_.Present(picture);
}

void PlayerVideoSink::ClearCallback(void* user) {
  if (user) static_cast<PlayerVideoSink*>(user)->feed_.Clear();
}

}  // namespace kvplayer
