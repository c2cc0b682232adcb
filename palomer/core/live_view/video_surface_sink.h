// VideoSurfaceSink: the video sink of one live-view window. It registers
// itself with the media library, whose players then present their pictures
// to it on their own threads. Each picture, normally the decoded planes
// themselves, is scaled and converted there in one pass to the surface's
// current size, into one of three reused buffers; the finished picture goes
// to the surface on the window's thread by a queued call, without a copy.
// Pictures that arrive while the window's thread is busy replace each other,
// so the window always shows the latest and the players never wait for it.
// A surface that is hidden, or whose window is minimised, costs no
// conversion.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <mutex>

#include "core/live_view/picture_scaler.h"
#include "display/video_sink.h"
#include "xj_viruzudo.h"

class CVideoStatic;

namespace palomer {

class VideoSurfaceSink : public QObject, public platform::display::VideoSink {
  Q_OBJECT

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
  void Present(const platform::display::Picture& picture) override;
  void Clear() override;

  // Window thread: forgets a picture not yet delivered and shows black (the
  // channel was closed; its last pictures must not come back).
  void Reset();

  // Pictures presented by players and pictures handed to the surface.
  long Presented() const { return presented_.load(); }
  long Delivered() const { return delivered_.load(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static void PresentCallback(void* user, const QZ_DVR_MEDIA_PICTURE_S* picture);
  static void ClearCallback(void* user);
  void TrackSurface();
  void Deliver();  // window thread
  void PostDelivery();

  QPointer<CVideoStatic> surface_;
  QZ_DVR_MEDIA_VIDEO_SINK_S callbacks_{};
  QZ_MEDIA_WINDOW window_ = nullptr;

  // The surface's size and whether it can be seen (set on the window's thread).
  std::atomic<int> width_{0}, height_{0};
  std::atomic<bool> visible_{false};

  // The window the surface sits in, watched for being minimised.
  QPointer<QWidget> top_;

  // Player side: the scaler of the last picture form (one player at a time).
  PictureScaler scaler_;

  // Hand-over between the player and the window's thread.
  std::mutex lock_;
  QImage ready_;   // the newest finished picture, not yet delivered
  QImage spare_;   // memory to reuse for the next picture
  bool clear_ = false;
  bool posted_ = false;

  std::atomic<long> presented_{0};
  std::atomic<long> delivered_{0};
};

}  // namespace palomer
