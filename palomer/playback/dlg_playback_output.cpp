/*
 * The pane's event filter catches mouse events on the surface, turns them into pane coordinates
 * and feeds a press, move and release sequence that records a drag in the pane's fields. The
 * overlay paints from those same fields. Clicks, double clicks and finished rectangles leave the
 * pane as signals carrying its index; the container turns the first two into the current pane and
 * the grid or single arrangement, and passes the rectangle on. One atomic zoom flag, shared by the
 * process, gates drawing and reporting a rectangle, while the drag itself is tracked either way.
 */
#include "playback/dlg_playback_output.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/live_view/video_surface_sink.h"
#include "ui/video_static.h"

namespace palomer::playback {
namespace {
std::atomic<bool> g_ezoom_mode{false};
}
bool EZoomMode() { return g_ezoom_mode.load(); }
void SetEZoomMode(bool on) { g_ezoom_mode.store(on); }
}  // namespace palomer::playback

// Draws the zoom selection over the pane's picture, on the window's thread:
// the player's threads never wait for it.
class CDlgVideo::SelectionOverlay : public QWidget {
 public:
  explicit SelectionOverlay(CDlgVideo* pane, QWidget* parent) : QWidget(parent), pane_(pane) {
    // The overlay covers the surface, and the pane filters only the surface's events, so mouse
    // events must pass through the overlay or no press would reach the filter.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!pane_->Selecting() || !palomer::playback::EZoomMode()) return;
    // The drag is kept in pane coordinates, but the surface sits one pixel inside the pane: a
    // start of (11, 21) is drawn at (10, 20).
    const QPoint a = mapFrom(pane_, pane_->SelectionStart());
    const QPoint b = mapFrom(pane_, pane_->SelectionEnd());
    if (a == b) return;
    QPainter p(this);
    p.setPen(QPen(QColor(255, 0, 0), 1));
    p.setBrush(Qt::NoBrush);
    // A drag up or to the left gives a rectangle of negative size; normalized() swaps its corners.
    p.drawRect(QRect(a, b).normalized());
  }

 private:
  CDlgVideo* pane_;
};

CDlgVideo::CDlgVideo(int index, QWidget* parent)
    : QWidget(parent), index_(index), surface_(new CVideoStatic(this)) {
  surface_->SetDlgCtrlID(kVideoId);
  overlay_ = new SelectionOverlay(this, surface_);
  notice_ = new QLabel(surface_);
  notice_->setObjectName("PaneNotice");
  notice_->setWordWrap(true);
  notice_->setAlignment(Qt::AlignCenter);
  notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
  notice_->setStyleSheet("QLabel { color: #FFFFFF; background-color: rgba(0, 0, 0, 170); padding: 3px; }");
  notice_->hide();
  surface_->installEventFilter(this);
  sink_ = std::make_unique<palomer::VideoSurfaceSink>(surface_);
  // Qt does not erase the pane before painting: paintEvent draws just the border, and the surface
  // covers what lies inside it.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// The sink goes while its surface still exists: the surface is a child widget, deleted later by
// the QWidget base.
CDlgVideo::~CDlgVideo() { sink_.reset(); }

QZ_MEDIA_WINDOW CDlgVideo::VideoWindow() const { return sink_ ? sink_->Window() : nullptr; }

void CDlgVideo::ResetPicture() {
  if (sink_) sink_->Reset();
}

void CDlgVideo::SetNotice(const QString& text) {
  notice_->setText(text);
  notice_->setVisible(!text.isEmpty());
  PlaceNotice();
}

QString CDlgVideo::Notice() const { return notice_->text(); }

// Needs the surface's final size and the current text, so both a resize and a new text end here.
// On a surface 200 by 100, a text 30 high gets width 192 and y 66, leaving 4 pixels around it; a
// taller one is capped at 92.
void CDlgVideo::PlaceNotice() {
  const int w = std::max(1, surface_->width() - 8);
  const int h = std::min(notice_->heightForWidth(w), std::max(1, surface_->height() - 8));
  notice_->setGeometry(4, surface_->height() - 4 - h, w, h);
  notice_->raise();
}

void CDlgVideo::SetHighlight(bool on) {
  highlighted_ = on;
  update();
}

void CDlgVideo::resizeEvent(QResizeEvent*) {
  surface_->setGeometry(rect().adjusted(1, 1, -1, -1));
  overlay_->setGeometry(surface_->rect());
  PlaceNotice();
}

void CDlgVideo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  if (highlighted_) {
    p.setPen(QColor(0x00, 0xA8, 0xFF));  // COLORREF 0xFFA800
    // drawRect covers one pixel more than the rectangle's size, hence the shrinking by one: a pane
    // 100 wide gets its side lines at x 0 and 99.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.drawRect(r.adjusted(-1, -1, -2, -2));
  } else {
    p.setPen(Qt::white);
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
}

bool CDlgVideo::eventFilter(QObject* watched, QEvent* event) {
  if (watched != surface_) return QWidget::eventFilter(watched, event);
  auto at = [&](QEvent* e) { return surface_->mapTo(this, static_cast<QMouseEvent*>(e)->position().toPoint()); };
  switch (event->type()) {
    // Returning true keeps the event from the surface. Presses of other buttons are swallowed too,
    // but start no drag.
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) OnPress(at(event));
      return true;
    case QEvent::MouseMove:
      OnMove(at(event));
      return true;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) OnRelease(at(event));
      return true;
    // Qt sends press, release, double click, release: clicked has already gone out by now, and the
    // last release finds no drag to report.
    case QEvent::MouseButtonDblClick:
      emit doubleClicked(index_);
      return true;
    default:
      return QWidget::eventFilter(watched, event);
  }
}

void CDlgVideo::OnPress(const QPoint& at) {
  emit clicked(index_);
  selecting_ = true;
  // Equal ends drop the previous rectangle; the overlay draws nothing until they differ.
  start_ = end_ = at;
  overlay_->update();
}

void CDlgVideo::OnMove(const QPoint& at) {
  if (!selecting_) return;
  const QRect inner = rect().adjusted(2, 2, -2, -2);
  // Outside the inner frame the last accepted point stays. In a pane 100 wide the frame runs from
  // 2 to 97, so x from 3 to 96 is taken.
  if (at.x() > inner.left() && at.x() < inner.right() && at.y() > inner.top() && at.y() < inner.bottom()) {
    end_ = at;
    overlay_->update();
  }
}

void CDlgVideo::OnRelease(const QPoint& at) {
  end_ = at;
  if (selecting_) {
    // A plain click or a straight drag, such as (10, 10) to (60, 10), encloses no area and is not
    // reported. The points stay set afterwards, so a receiver can read them.
    if (end_.x() != start_.x() && end_.y() != start_.y() && palomer::playback::EZoomMode()) emit zoomRect(index_);
  }
  selecting_ = false;
  overlay_->update();
}

CDlgPlaybackOutput::CDlgPlaybackOutput(QWidget* parent) : QWidget(parent) {
  for (int i = 0; i < kPanes; ++i) {
    auto* pane = new CDlgVideo(i, this);
    pane->hide();
    connect(pane, &CDlgVideo::clicked, this, &CDlgPlaybackOutput::OnPaneClick);
    connect(pane, &CDlgVideo::doubleClicked, this, &CDlgPlaybackOutput::OnPaneDoubleClick);
    connect(pane, &CDlgVideo::zoomRect, this, &CDlgPlaybackOutput::zoomRect);
    panes_[static_cast<std::size_t>(i)] = pane;
  }
  // Layout touches every pane, so it must wait until the array is filled.
  Layout();
}

CDlgVideo* CDlgPlaybackOutput::Pane(int index) const {
  return index >= 0 && index < kPanes ? panes_[static_cast<std::size_t>(index)] : nullptr;
}

void CDlgPlaybackOutput::Layout() {
  // The number of columns and rows: 4 panes give 2. Rounding keeps a root slightly under a whole
  // number from losing a column.
  const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(layout_count_))));
  for (CDlgVideo* p : panes_) {
    p->hide();
    p->SetHighlight(false);
  }
  if (single_) {
    CDlgVideo* p = Pane(current_);
    p->setGeometry(rect());
    p->show();
    return;
  }
  const int w = width() / n, h = height() / n;
  for (int i = 0; i < kPanes; ++i) {
    // Panes fill row by row: at 801 by 600, pane 3 goes to (400, 300), and the pixel lost in the
    // division stays free at the right.
    panes_[static_cast<std::size_t>(i)]->setGeometry((i % n) * w, (i / n) * h, w, h);
    panes_[static_cast<std::size_t>(i)]->show();
  }
  Pane(current_)->SetHighlight(true);
}

void CDlgPlaybackOutput::resizeEvent(QResizeEvent*) { Layout(); }

void CDlgPlaybackOutput::OnPaneClick(int index) {
  // The old pane is cleared before the new one is set, so a click on the current pane leaves it
  // highlighted.
  Pane(current_)->SetHighlight(false);
  current_ = index;
  Pane(current_)->SetHighlight(true);
  emit paneSelected(index);
}

void CDlgPlaybackOutput::OnPaneDoubleClick(int index) {
  if (layout_count_ == 1) return;
  current_ = index;
  single_ = !single_;
  Layout();
  // Must follow Layout, which clears every highlight and sets none in the single view.
  Pane(current_)->SetHighlight(true);
  emit paneSelected(index);
}
