// PictureFeed: brings a player's pictures onto a CVideoStatic. Players hand
// their pictures over on their own threads; each one, normally the decoded
// planes themselves, is scaled and converted there in one pass to the
// surface's current size (PictureScaler), into one of three reused buffers,
// and the finished picture goes to the surface on the surface's thread,
// without a copy, at the next screen refresh (PaintPacer). Pictures that
// arrive while that thread is busy replace each other, so the surface always
// shows the latest and the players never wait for it. A surface that is hidden, or whose window is
// minimised, costs no conversion, nor does a picture presented again
// unchanged (a paused player's) while the surface still holds it at its size;
// after a resize, or once shown again, it is converted at the new size.
//
// Both programs show video through it: Palomer's live, playback and map
// windows (VideoSurfaceSink, for the media library) and the local file
// player's video area (for its player engine).
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "display/video_sink.h"
#include "ui/paint_pacer.h"
#include "ui/picture_scaler.h"

class CVideoStatic;

namespace palomer::ui {

class PictureFeed : public QObject, private PaintPacer::Client {
  Q_OBJECT

 public:
  // Made on the surface's thread for `surface`, which must outlive the feed
  // or be destroyed as its parent.
  explicit PictureFeed(CVideoStatic* surface);
  ~PictureFeed() override;
  PictureFeed(const PictureFeed&) = delete;
  PictureFeed& operator=(const PictureFeed&) = delete;

  // Player threads: a picture to show, and "show black".
  void Present(const platform::display::Picture& picture);
  void Clear();

  // Surface thread: forgets a picture not yet delivered and shows black (its
  // player was closed; its last pictures must not come back).
  void Reset();
  // Surface thread: `ask` is called when the surface is resized or shown
  // again and holds no picture made for its size, to have the player present
  // its last picture again (a paused player presents it only when asked).
  void SetPictureWanted(std::function<void()> ask) { ask_ = std::move(ask); }

  // Pictures presented by players and pictures handed to the surface.
  long Presented() const { return presented_.load(); }
  long Delivered() const { return delivered_.load(); }
  // Pictures converted for the surface (a newer one may replace an older
  // before delivery), and whether a delivery is still on its way.
  long Converted() const { return converted_.load(); }
  bool DeliveryPending();

 signals:
  // Surface thread: a picture was put on the surface.
  void delivered();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void TrackSurface();
  void HandOver() override { Deliver(); }
  void Deliver();  // surface thread
  void PostDelivery();

  QPointer<CVideoStatic> surface_;
  std::shared_ptr<PaintPacer> pacer_;  // hands the finished pictures over
  // The surface's size and whether it can be seen (set on its thread).
  std::atomic<int> width_{0}, height_{0};
  std::atomic<bool> visible_{false};
  // The window the surface sits in, watched for being minimised.
  QPointer<QWidget> top_;
  std::function<void()> ask_;  // surface thread

  // Player side: the scaler of the last picture form (one player at a time).
  PictureScaler scaler_;

  // Hand-over between the player and the surface's thread.
  std::mutex lock_;
  QImage ready_;  // the newest finished picture, not yet delivered
  QImage spare_;  // memory to reuse for the next picture
  // The size of the last picture converted for the surface, until it is
  // cleared, hidden or resized: a repeated picture at that size is not
  // converted again.
  QSize held_;
  bool clear_ = false;
  bool posted_ = false;

  std::atomic<long> presented_{0};
  std::atomic<long> delivered_{0};
  std::atomic<long> converted_{0};
};

}  // namespace palomer::ui
