/*
 * Translates the display's picture record into the public C one and forwards it to a program's
 * callbacks, skipping those left null.
 */
#include "viruzudo/video_sink_picture.h"

namespace viruzudo {

QZ_DVR_MEDIA_PICTURE_S ToPublicPicture(const platform::display::Picture& p) {
  QZ_DVR_MEDIA_PICTURE_S out{};
  out.format = static_cast<int>(p.format);
  out.width = p.width;
  out.height = p.height;
  // Only pointers are copied; the pixels and planes still belong to whoever filled the source
  // record.
  out.pixels = p.pixels;
  out.stride = static_cast<int>(p.stride);
  out.y = p.y;
  out.u = p.u;
  out.v = p.v;
  out.y_stride = p.y_stride;
  out.uv_stride = p.uv_stride;
  out.repeated = p.repeated ? 1 : 0;
  return out;
}

void ProgramVideoSink::Present(const platform::display::Picture& picture) {
  if (!sink_.present) return;
  const QZ_DVR_MEDIA_PICTURE_S shown = ToPublicPicture(picture);
  sink_.present(user_, &shown);
}

void ProgramVideoSink::Clear() {
  if (sink_.clear) sink_.clear(user_);
}

}  // namespace viruzudo
