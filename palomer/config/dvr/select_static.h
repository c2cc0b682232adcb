// The area selectors of the motion-area editors: a still picture of the
// channel stretched over the control, a grid of cells over it, and cells
// marked by dragging with the left button (the rectangle from the pressed
// to the released cell is inverted at release). The owner exchanges the
// marks as one bit mask per row (bit c of row r: column c, row r).
// CSelectStatic keeps 32-bit rows (up to 32 columns), CSelectStaticDVR
// 16-bit rows (up to 16 columns); both at most 12 rows.
//
// A cell is at least 1 pixel; points outside the control count as on its
// edge (the control holds the mouse while the button is down); every marked
// cell is tinted whatever the control's size. The picture is any format
// QImage reads, from at most 9,216,093 bytes.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

namespace palomer::config {

class AreaSelector : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRows = 12;
  static constexpr std::size_t kPictureBytes = 9216093;

  // Grid and picture; columns and rows are kept within the selector's limits.
  void SetGrid(int columns, int rows);
  void Clear();
  void SetPicture(const std::uint8_t* bytes, std::size_t count);

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  int CellWidth() const { return cell_width_; }
  int CellHeight() const { return cell_height_; }
  bool Marked(int column, int row) const;
  // The cell under a point in the control (clamped to the control's edge).
  QPoint CellAt(QPoint point) const;
  bool Dragging() const { return dragging_; }
  bool PictureLoaded() const { return !picture_.isNull(); }

 protected:
  AreaSelector(int max_columns, QWidget* parent);
  void SetMasks(const std::uint32_t* masks);
  void GetMasks(std::uint32_t* masks) const;

  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ComputeCells();

  const int max_columns_;
  int columns_ = 1;
  int rows_ = 1;
  int cell_width_ = 1;
  int cell_height_ = 1;
  std::array<std::uint32_t, kRows> masks_{};
  std::vector<std::uint8_t> picture_bytes_;
  bool picture_tried_ = false;
  QImage picture_;
  bool dragging_ = false;
  QPoint pressed_cell_;
};

class CSelectStatic : public AreaSelector {
  Q_OBJECT

 public:
  explicit CSelectStatic(QWidget* parent = nullptr);
  void SetSelection(const std::uint32_t masks[kRows]);
  void GetSelection(std::uint32_t masks[kRows]) const;
};

class CSelectStaticDVR : public AreaSelector {
  Q_OBJECT

 public:
  explicit CSelectStaticDVR(QWidget* parent = nullptr);
  void SetSelection(const std::uint16_t masks[kRows]);
  void GetSelection(std::uint16_t masks[kRows]) const;
};

}  // namespace palomer::config
