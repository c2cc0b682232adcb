// CGridCtrl: a table of cells for the week-by-hour schedules: fixed header
// rows and columns, cell texts and background colours, a rectangular
// selection reported on every change, and cells that stretch to fill the
// control (header cells at least as large as their texts). A cell's
// background is either a colour or "no colour" (the table's own look),
// which is not the window colour. Cells are never edited.
#pragma once

#include <QColor>
#include <QString>
#include <QTableWidget>
#include <functional>
#include <vector>

class CGridCtrl : public QTableWidget {
  Q_OBJECT

 public:
  struct CellRange {
    int min_row = -1, min_col = -1, max_row = -1, max_col = -1;
    bool IsValid() const { return min_row >= 0 && min_col >= 0 && max_row >= min_row && max_col >= min_col; }
  };

  explicit CGridCtrl(QWidget* parent = nullptr);

  void SetRowCount(int rows);
  void SetColumnCount(int columns);
  void SetFixedRowCount(int rows);
  void SetFixedColumnCount(int columns);
  void SetItemText(int row, int column, const QString& text);
  QString GetItemText(int row, int column) const;
  // An invalid colour sets "no colour".
  void SetItemBkColour(int row, int column, const QColor& colour);
  // The cell's colour; an invalid QColor for "no colour".
  QColor GetItemBkColour(int row, int column) const;
  // The selection's bounding rows and columns (invalid when none).
  CellRange GetSelectedCellRange() const;
  // Selects a rectangle of cells as the mouse would.
  void SetSelectedRange(const CellRange& range);
  // Sizes the cells to the control: header columns and rows as large as
  // their texts need (at least an equal share), the other columns and rows
  // sharing what is left equally. A header text that still does not fit its
  // cell is drawn smaller, down to a smallest size.
  void ExpandToFit();
  // The room a cell's text needs in the font it is drawn with: its width
  // and height with the margins the cell draws around it.
  QSize CellTextRoom(int row, int column) const;
  void SetEditable(bool editable);
  void SetGridBkColor(const QColor& colour);
  // Whether a press on a fixed (header) cell begins a selection; with
  // false, a drag that begins on a header selects nothing (default true).
  void SetHeaderDragSelects(bool selects) { header_drag_selects_ = selects; }
  void Refresh() { viewport()->update(); }

 signals:
  // The selection changed (the mouse moved over cells or was released).
  void selectionChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QTableWidgetItem* Cell(int row, int column);
  void StyleFixedCells();
  // Sizes for `count` sections over `length` pixels: the first `fixed` as
  // large as `need` asks (at least an equal share), the rest equal.
  static std::vector<int> SectionSizes(int count, int fixed, int length, const std::function<int(int)>& need);
  QSize TextRoom(const QString& text, const QFont& font) const;
  // Draws each header text that does not fit its cell in a smaller font.
  void FitHeaderTexts();

  int fixed_rows_ = 0;
  int fixed_columns_ = 0;
  bool header_drag_selects_ = true;
  bool header_press_ = false;  // the button went down on a header: the drag selects nothing
};
