/*
 * Present() converts a picture on the player's thread and leaves it in ready_; Deliver() takes it
 * from there on the surface's thread when the pacer calls. lock_ guards the buffers and flags they
 * exchange but is not held while converting or painting. posted_ keeps at most one request with
 * the pacer, however many pictures arrive before it is served. The event filter keeps the size and
 * visibility that Present() reads up to date.
 */
#include "ui/picture_feed.h"

#include <QEvent>

#include "ui/video_static.h"

namespace palomer::ui {

using platform::display::Picture;

PictureFeed::PictureFeed(CVideoStatic* surface) : surface_(surface), pacer_(PaintPacer::OfThisThread()) {
  if (surface) {
    surface->installEventFilter(this);
    TrackSurface();
  }
}

PictureFeed::~PictureFeed() {
  // Comes first, so the pacer cannot call into a feed that is being taken apart.
  pacer_->Forget(this);
  if (surface_) surface_->removeEventFilter(this);
  if (top_ && top_ != surface_) top_->removeEventFilter(this);
}

void PictureFeed::Present(const Picture& picture) {
  presented_.fetch_add(1);
  const int tw = width_.load(), th = height_.load();
  QImage out;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!visible_.load() || tw < 2 || th < 2) {  // nobody can see it
      // Forgotten here so that a repeated picture is converted again once the surface can be seen.
      held_ = QSize();
      return;
    }
    // The picture the surface has, or is about to get, at this size.
    if (picture.repeated && held_ == QSize(tw, th)) return;
    // Cleared until the conversion succeeds; otherwise a repeat after a failed one would be
    // skipped.
    held_ = QSize();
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
    held_ = QSize(tw, th);
    post = !posted_;
    posted_ = true;
    converted_.fetch_add(1);
  }
  if (post) PostDelivery();
}

bool PictureFeed::DeliveryPending() {
  std::lock_guard<std::mutex> hold(lock_);
  return posted_;
}

void PictureFeed::Clear() {
  bool post = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    ready_ = QImage();
    held_ = QSize();
    clear_ = true;
    post = !posted_;
    posted_ = true;
  }
  if (post) PostDelivery();
}

void PictureFeed::Reset() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ready_ = QImage();
    held_ = QSize();
    // The surface is cleared directly below, so no clear is left pending. posted_ keeps its value:
    // a delivery already asked for still comes and, finding nothing new, returns.
    clear_ = false;
  }
  if (surface_) surface_->ClearPicture();
}

void PictureFeed::PostDelivery() { pacer_->Want(this); }

void PictureFeed::Deliver() {
  QImage picture;
  bool clear = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    picture = std::move(ready_);
    clear = clear_;
    clear_ = false;
    // Reset in the same locked step that takes the picture, so a later one asks for its own
    // delivery.
    posted_ = false;
  }
  if (!surface_) return;
  // A picture still waiting here arrived after the clear.
  if (clear) surface_->ClearPicture();
  if (picture.isNull()) return;
  QImage old = surface_->ShowPicture(std::move(picture));
  delivered_.fetch_add(1);
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The returned image is kept only if it still fits; after a resize from 640 x 360 to 320 x
    // 180, a 640 x 360 one is dropped.
    if (spare_.isNull() && old.width() == width_.load() && old.height() == height_.load()) spare_ = std::move(old);
  }
  emit delivered();
}

bool PictureFeed::eventFilter(QObject* watched, QEvent* event) {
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

void PictureFeed::TrackSurface() {
  if (!surface_) return;
  QWidget* top = surface_->window();
  if (top != top_) {
    if (top_ && top_ != surface_) top_->removeEventFilter(this);
    top_ = top;
    // When the surface is itself the window, the constructor has already installed the filter.
    if (top && top != surface_) top->installEventFilter(this);
  }
  const QSize size = surface_->size();
  const bool visible = surface_->isVisible() && !(top && top->isMinimized());
  width_.store(size.width());
  height_.store(size.height());
  visible_.store(visible);
  if (!ask_ || !visible || size.width() < 2 || size.height() < 2) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // No request when the held picture already fits, or when no player has presented anything to
    // repeat.
    if (held_ == size || presented_.load() == 0) return;
  }
  // Called after the new size is stored and the lock released, because ask_ may lead straight into
  // Present(), which reads the size and takes lock_.
  ask_();
}

}  // namespace palomer::ui
