/*
 * Turns mouse events on a black child widget into calls to virtual handlers, through which
 * CVideoPane updates the selection in its CPaneLayout and posts messages to the host. The layout
 * creates the pane on the first SetLayout and sizes it from the host's rectangle. Pane and layout
 * point at each other, so the layout deletes the pane before it goes away itself.
 */
#include "video_pane.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

QEvent::Type PaneEventType(int message) {
  // Both types are registered once, on the first call, and keep their numbers while the process
  // runs. A message other than kWmPaneDblClk maps to the selection type.
  static const int selchange = QEvent::registerEventType();
  static const int dblclk = QEvent::registerEventType();
  return static_cast<QEvent::Type>(message == kWmPaneDblClk ? dblclk : selchange);
}

namespace {

void PostToHost(QWidget* host, int message) {
  // Posting returns at once and the host gets the event later from its event loop; Qt's queue owns
  // the event and deletes it.
  if (host) QCoreApplication::postEvent(host, new QEvent(PaneEventType(message)));
}

}  // namespace

CVideoPaneBase::CVideoPaneBase(int index, QWidget* host, CPaneLayout* layout)
    : QWidget(host), host_(host), index_(index), layout_(layout) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAcceptDrops(true);
  setCursor(Qt::ArrowCursor);
  setGeometry(0, 0, 0, 0);
  show();
}

int CVideoPaneBase::MoveTo(int left, int top, int right, int bottom) {
  // Right and bottom lie just outside the widget, and edges that cross give size 0 instead of a
  // negative one.
  setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
  raise();
  show();
  // QRect counts its corner points as inside, so rect_ is one wider and higher than the widget:
  // edges 3 and 637 give a width of 635 here but 634 on screen.
  rect_ = QRect(QPoint(left, top), QPoint(right, bottom));
  return 0;
}

bool CVideoPaneBase::PreTranslateMessage(QEvent*) { return false; }

void CVideoPaneBase::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    OnPaneLButtonDown(index_, event->modifiers(), event->position().toPoint());
  else if (event->button() == Qt::RightButton)
    OnPaneRButtonDown(index_, event->modifiers(), event->position().toPoint());
  event->ignore();  // default processing: the host sees it too
}

void CVideoPaneBase::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnPaneLButtonUp(index_, event->modifiers(), event->position().toPoint());
  event->ignore();
}

void CVideoPaneBase::mouseMoveEvent(QMouseEvent* event) {
  OnPaneMouseMove(index_, event->modifiers(), event->position().toPoint());
  event->ignore();
}

void CVideoPaneBase::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    OnPaneLButtonDblClk(index_, event->modifiers(), event->position().toPoint());
  // Unlike presses and moves, a double-click stops here; the host learns of it through the posted
  // message.
  event->accept();
}

void CVideoPaneBase::paintEvent(QPaintEvent*) {
  // The painter is a temporary that ends with this statement, so OnPanePaint may open its own on
  // the pane.
  QPainter(this).fillRect(rect(), Qt::black);
  OnPanePaint(index_);
}

void CVideoPane::SelectHere() {
  int before = 0;
  if (layout_->GetSelected(&before) != 0) return;
  layout_->Select(index_);
  // The host is told only when the selection really changed, not at every press.
  if (before != index_) PostToHost(host_, kWmPaneSelChange);
}

void CVideoPane::OnPaneLButtonDown(int, Qt::KeyboardModifiers, QPoint) { SelectHere(); }
void CVideoPane::OnPaneRButtonDown(int, Qt::KeyboardModifiers, QPoint) { SelectHere(); }
void CVideoPane::OnPaneLButtonDblClk(int, Qt::KeyboardModifiers, QPoint) { PostToHost(host_, kWmPaneDblClk); }
// Index -1 leaves the selection as it is.
void CVideoPane::OnPanePaint(int) { layout_->Select(-1); }

bool CVideoPane::PreTranslateMessage(QEvent* event) {
  if (event && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
    return true;
  return CVideoPaneBase::PreTranslateMessage(event);
}

CPaneLayout::~CPaneLayout() {
  // The QPointer is null if the host has already deleted the pane, and deleting null does nothing.
  delete pane_.data();
  host_ = nullptr;
}

int CPaneLayout::SetLayout(int kind, QWidget* host, QRect, int) {
  if (kind != kSinglePane || !host) return -1;
  host_ = host;
  const QRect c = host->rect();
  if (!pane_) {
    pane_ = new CVideoPane(0, host, this);
    pane_->MoveTo(0, 0, 0, 0);
  }
  if (selected_ != 0) return -1;  // no pane stands there
  // Leaves a 3 pixel margin on every side: a 640 x 480 host gives a pane of 634 x 474.
  pane_->MoveTo(c.left() + 3, c.top() + 3, c.left() + c.width() - 3, c.top() + c.height() - 3);
  pane_count_ = 1;
  kind_ = kind;
  return 0;
}

int CPaneLayout::GetPaneWnd(int index, QWidget** pane) const {
  if (index != 0 || !pane_) return -1;
  // A caller may pass null to ask just whether the pane exists.
  if (pane) *pane = pane_;
  return 0;
}

int CPaneLayout::GetSelected(int* index) const {
  if (!index) return -1;
  *index = selected_;
  return 0;
}

int CPaneLayout::Select(int index) {
  // Fails until SetLayout has succeeded once, because kind_ is set at its end.
  if (!host_ || kind_ == kNoLayout) return -1;
  std::lock_guard<std::mutex> hold(lock_);
  if (index != -1) selected_ = index;
  return 0;  // no frame is drawn around the pane
}

bool CPaneLayout::PreTranslate(QEvent* event) { return pane_ && pane_->PreTranslateMessage(event); }
