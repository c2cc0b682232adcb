// VideoSurfaceSink: the video sink of one live-view window. It registers
// itself with the media library, whose players then present their pictures
// to it on their own threads; the window's PictureFeed scales each one to
// the surface and delivers the latest on the window's thread (see
// ui/picture_feed.h).
#pragma once

#include <QObject>

#include "display/video_sink.h"
#include "ui/picture_feed.h"
#include "xj_viruzudo.h"

class CVideoStatic;

namespace palomer {

class VideoSurfaceSink : public platform::display::VideoSink {
 public:
  // Made on the window's thread for `surface`, which must outlive it.
  explicit VideoSurfaceSink(CVideoStatic* surface);
  // Unregisters: once this returns no player calls the sink again.
  ~VideoSurfaceSink() override;
  VideoSurfaceSink(const VideoSurfaceSink&) = delete;
  VideoSurfaceSink& operator=(const VideoSurfaceSink&) = delete;

  // The window handle to give the media library (null when registration failed).
  QZ_MEDIA_WINDOW Window() const { return window_; }

  // Player threads.
  unsigned Capabilities() const override {
    return platform::display::kTakesYuy2 | platform::display::kTakesYuv420;
  }
  void Present(const platform::display::Picture& picture) override { feed_.Present(picture); }
  void Clear() override { feed_.Clear(); }

  // Window thread: forgets a picture not yet delivered and shows black (the
  // channel was closed; its last pictures must not come back).
  void Reset() { feed_.Reset(); }

  // Pictures presented by players and pictures handed to the surface.
  long Presented() const { return feed_.Presented(); }
  long Delivered() const { return feed_.Delivered(); }
  long Converted() const { return feed_.Converted(); }
  bool DeliveryPending() { return feed_.DeliveryPending(); }

 private:
  static void PresentCallback(void* user, const QZ_DVR_MEDIA_PICTURE_S* picture);
  static void ClearCallback(void* user);

  ui::PictureFeed feed_;
  QZ_DVR_MEDIA_VIDEO_SINK_S callbacks_{};
  QZ_MEDIA_WINDOW window_ = nullptr;
};

}  // namespace palomer
