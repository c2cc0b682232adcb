/*
 * Draws a grid over a picture and lets the user invert rectangles of cells with the mouse. The
 * base class keeps the marks in one 32-bit word per row, and painting, hit testing and the mask
 * exchange work from those words and the current cell size. The cell size is recomputed from the
 * control's size on a grid change, a resize and a paint. The two derived classes set the column
 * limit and the width of the exchanged rows.
 */
#include "config/dvr/select_static.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace palomer::config {
namespace {
const QColor kFrame(0, 0, 255);
const QColor kGridLine(200, 200, 200);
const QColor kMark(120, 0, 0, 125);
}  // namespace

AreaSelector::AreaSelector(int max_columns, QWidget* parent) : QWidget(parent), max_columns_(max_columns) {}

// Division drops the remainder: 320 pixels over 15 columns give cells of 21. SetGrid then shrinks
// the control to 15 x 21 + 2 = 317, the 2 being the frame.
void AreaSelector::ComputeCells() {
  cell_width_ = std::max(1, width() / columns_);
  cell_height_ = std::max(1, height() / rows_);
}

// The lower limit of 1 keeps the cell divisions valid. Marks are not cleared: bits outside a
// smaller grid stay stored, but Marked and GetMasks leave them out.
void AreaSelector::SetGrid(int columns, int rows) {
  columns_ = std::clamp(columns, 1, max_columns_);
  rows_ = std::clamp(rows, 1, kRows);
  ComputeCells();
  // The grid fills the control exactly; the control keeps its place.
  resize(columns_ * cell_width_ + 2, rows_ * cell_height_ + 2);
  update();
}

void AreaSelector::Clear() {
  masks_.fill(0);
  update();
}

// Reads kRows words whatever the grid's row count; null leaves the marks as they are.
void AreaSelector::SetMasks(const std::uint32_t* masks) {
  if (masks) std::copy(masks, masks + kRows, masks_.begin());
}

void AreaSelector::GetMasks(std::uint32_t* masks) const {
  if (!masks) return;
  // Shifting a 32-bit value by 32 is undefined, hence the separate case. 15 columns give 0x7FFF.
  const std::uint32_t columns = columns_ >= 32 ? 0xFFFFFFFFu : (1u << columns_) - 1;
  for (int r = 0; r < kRows; ++r) masks[r] = r < rows_ ? masks_[static_cast<std::size_t>(r)] & columns : 0;
}

bool AreaSelector::Marked(int column, int row) const {
  if (column < 0 || column >= columns_ || row < 0 || row >= rows_) return false;
  return (masks_[static_cast<std::size_t>(row)] >> column) & 1u;
}

// Only copies the bytes, cut to the limit; decoding waits for the next paint, so PictureLoaded is
// false until then. Null removes the picture.
void AreaSelector::SetPicture(const std::uint8_t* bytes, std::size_t count) {
  count = bytes ? std::min(count, kPictureBytes) : 0;
  picture_bytes_.assign(bytes, bytes + count);
  picture_tried_ = false;
  picture_ = QImage();
  update();
}

// The 1 taken off is the frame: with cells of 21, x = 21 is column 0 and x = 22 is column 1.
QPoint AreaSelector::CellAt(QPoint p) const {
  const int x = std::clamp(p.x(), 1, std::max(1, width() - 1));
  const int y = std::clamp(p.y(), 1, std::max(1, height() - 1));
  return QPoint((x - 1) / cell_width_, (y - 1) / cell_height_);
}

void AreaSelector::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || dragging_) return;
  // The grab brings the release here even when it happens outside the control; mouseReleaseEvent
  // must end it.
  grabMouse();
  pressed_cell_ = CellAt(event->position().toPoint());
  dragging_ = true;
  update();
}

void AreaSelector::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return;
  releaseMouse();
  const QPoint released = CellAt(event->position().toPoint());
  dragging_ = false;
  // Sorting the corners lets a drag run in any direction.
  const int c0 = std::min(pressed_cell_.x(), released.x()), c1 = std::max(pressed_cell_.x(), released.x());
  const int r0 = std::min(pressed_cell_.y(), released.y()), r1 = std::max(pressed_cell_.y(), released.y());
  // CellAt can return one past the last cell: at width 317 with 15 columns, x = 316 gives 315 / 21
  // = 15. The grid limits drop it.
  for (int r = r0; r <= r1 && r < rows_; ++r)
    for (int c = c0; c <= c1 && c < columns_; ++c) masks_[static_cast<std::size_t>(r)] ^= 1u << c;
  update();
}

void AreaSelector::resizeEvent(QResizeEvent* event) {
  ComputeCells();
  QWidget::resizeEvent(event);
  update();
}

void AreaSelector::paintEvent(QPaintEvent*) {
  ComputeCells();
  QPainter p(this);
  if (!picture_tried_) {
    // Set before decoding, so unreadable bytes are tried once and not at every repaint.
    picture_tried_ = true;
    if (!picture_bytes_.empty())
      picture_.loadFromData(picture_bytes_.data(), static_cast<int>(picture_bytes_.size()));
  }
  if (!picture_.isNull()) p.drawImage(rect(), picture_);
  p.setPen(kFrame);
  p.drawRect(0, 0, width() - 1, height() - 1);
  p.setPen(kGridLine);
  for (int i = 1; i < columns_; ++i) {
    const int x = 1 + i * cell_width_;
    p.drawLine(x, 1, x, height() - 2);
  }
  for (int j = 1; j < rows_; ++j) {
    const int y = 1 + j * cell_height_;
    p.drawLine(1, y, width() - 2, y);
  }
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c)
      if (Marked(c, r)) p.fillRect(1 + c * cell_width_, 1 + r * cell_height_, cell_width_, cell_height_, kMark);
}

CSelectStatic::CSelectStatic(QWidget* parent) : AreaSelector(32, parent) {}

void CSelectStatic::SetSelection(const std::uint32_t masks[kRows]) { SetMasks(masks); }
void CSelectStatic::GetSelection(std::uint32_t masks[kRows]) const { GetMasks(masks); }

CSelectStaticDVR::CSelectStaticDVR(QWidget* parent) : AreaSelector(16, parent) {}

void CSelectStaticDVR::SetSelection(const std::uint16_t masks[kRows]) {
  if (!masks) return;
  // SetMasks takes 32-bit rows, so the 16-bit ones are widened in a local array first.
  std::uint32_t wide[kRows];
  std::copy(masks, masks + kRows, wide);
  SetMasks(wide);
}

void CSelectStaticDVR::GetSelection(std::uint16_t masks[kRows]) const {
  if (!masks) return;
  std::uint32_t wide[kRows];
  GetMasks(wide);
  // Narrowing loses nothing, since GetMasks clears the bits beyond the grid's at most 16 columns.
  for (int r = 0; r < kRows; ++r) masks[r] = static_cast<std::uint16_t>(wide[r]);
}

}  // namespace palomer::config
