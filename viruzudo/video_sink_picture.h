// The library's side of the video sinks a program registers through the
// exports: the public picture record, and a sink that forwards pictures to
// the program's C callbacks.
#pragma once

#include "display/video_sink.h"
#include "viruzudo/include/xj_viruzudo.h"

namespace viruzudo {

QZ_DVR_MEDIA_PICTURE_S ToPublicPicture(const platform::display::Picture& picture);

class ProgramVideoSink : public platform::display::VideoSink {
 public:
  ProgramVideoSink(const QZ_DVR_MEDIA_VIDEO_SINK_S& sink, void* user) : sink_(sink), user_(user) {}
  unsigned Capabilities() const override { return sink_.capabilities; }
  void Present(const platform::display::Picture& picture) override;
  void Clear() override;

 private:
  const QZ_DVR_MEDIA_VIDEO_SINK_S sink_;
  void* const user_;
};

}  // namespace viruzudo
