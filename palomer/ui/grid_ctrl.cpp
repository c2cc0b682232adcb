/*
 * Keeps a table whose leading rows and columns act as grey headings made of ordinary cells, since
 * Qt's own headers are hidden. Changes to the size or the fixed counts run StyleFixedCells, which
 * goes through Cell and so fills the whole table with items. Resizing shares the viewport out
 * among rows and columns. Unless header_drag_selects_ is set, a left press on a fixed cell or
 * outside the cells is held back from the base class, with the moves and release that follow.
 */
#include "ui/grid_ctrl.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace {
const QColor kFixedCell(212, 208, 200);
}

CGridCtrl::CGridCtrl(QWidget* parent) : QTableWidget(parent) {
  horizontalHeader()->hide();
  verticalHeader()->hide();
  // Cells as narrow as the control needs to show every column.
  horizontalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setMinimumSectionSize(1);
  setTextElideMode(Qt::ElideNone);
  setWordWrap(false);
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The selection shows through the cell colours.
  QPalette pal = palette();
  pal.setColor(QPalette::Highlight, QColor(0, 0, 128, 60));
  pal.setColor(QPalette::HighlightedText, pal.color(QPalette::Text));
  setPalette(pal);
  connect(this, &QTableWidget::itemSelectionChanged, this, &CGridCtrl::selectionChanged);
}

// Creates the item on first use, because QTableWidget gives null for a cell that was never set.
// Positions outside the table give null, which the setters take as nothing to do. The table owns
// the item once it is set.
QTableWidgetItem* CGridCtrl::Cell(int row, int column) {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
  QTableWidgetItem* cell = item(row, column);
  if (!cell) {
    cell = new QTableWidgetItem;
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setItem(row, column, cell);
  }
  return cell;
}

void CGridCtrl::SetRowCount(int rows) {
  setRowCount(std::max(0, rows));
  StyleFixedCells();
}

void CGridCtrl::SetColumnCount(int columns) {
  setColumnCount(std::max(0, columns));
  StyleFixedCells();
}

void CGridCtrl::SetFixedRowCount(int rows) {
  fixed_rows_ = std::max(0, rows);
  StyleFixedCells();
}

void CGridCtrl::SetFixedColumnCount(int columns) {
  fixed_columns_ = std::max(0, columns);
  StyleFixedCells();
}

// A cell is fixed when its row or its column is: with one fixed row and one fixed column, a 3 by 3
// table has 5 fixed cells. Without ItemIsSelectable they stay out of the selection.
void CGridCtrl::StyleFixedCells() {
  for (int r = 0; r < rowCount(); ++r)
    for (int c = 0; c < columnCount(); ++c) {
      QTableWidgetItem* item = Cell(r, c);
      const bool fixed = r < fixed_rows_ || c < fixed_columns_;
      item->setFlags(fixed ? Qt::ItemIsEnabled : (Qt::ItemIsEnabled | Qt::ItemIsSelectable));
      if (fixed) {
        item->setBackground(kFixedCell);
        item->setTextAlignment(Qt::AlignCenter);
      }
    }
}

void CGridCtrl::SetItemText(int row, int column, const QString& text) {
  if (QTableWidgetItem* item = Cell(row, column)) item->setText(text);
}

// Reads through item() rather than Cell(), so asking about an empty cell creates nothing.
QString CGridCtrl::GetItemText(int row, int column) const {
  const QTableWidgetItem* item = this->item(row, column);
  return item ? item->text() : QString();
}

void CGridCtrl::SetItemBkColour(int row, int column, const QColor& colour) {
  QTableWidgetItem* item = Cell(row, column);
  if (!item) return;
  // An invalid colour removes the cell's brush, after which GetItemBkColour returns an invalid
  // colour too.
  item->setBackground(colour.isValid() ? QBrush(colour) : QBrush());
}

QColor CGridCtrl::GetItemBkColour(int row, int column) const {
  const QTableWidgetItem* item = this->item(row, column);
  if (!item || item->background().style() == Qt::NoBrush) return QColor();
  return item->background().color();
}

// Merges the selected ranges into the smallest rectangle around them, which can take in unselected
// cells: rows 1 to 2, columns 3 to 4 with row 5, columns 0 to 1 gives rows 1 to 5, columns 0 to 4.
CGridCtrl::CellRange CGridCtrl::GetSelectedCellRange() const {
  CellRange out;
  for (const QTableWidgetSelectionRange& r : selectedRanges()) {
    if (!out.IsValid()) {
      out = {r.topRow(), r.leftColumn(), r.bottomRow(), r.rightColumn()};
      continue;
    }
    out.min_row = std::min(out.min_row, r.topRow());
    out.min_col = std::min(out.min_col, r.leftColumn());
    out.max_row = std::max(out.max_row, r.bottomRow());
    out.max_col = std::max(out.max_col, r.rightColumn());
  }
  return out;
}

void CGridCtrl::SetSelectedRange(const CellRange& range) {
  // Cleared first, so an invalid range leaves nothing selected.
  clearSelection();
  if (range.IsValid()) setRangeSelected(QTableWidgetSelectionRange(range.min_row, range.min_col, range.max_row, range.max_col), true);
}

void CGridCtrl::ExpandToFit() {
  if (rowCount() == 0 || columnCount() == 0) return;
  const QSize area = viewport()->size();
  // Whole pixels only: 100 pixels over 3 columns gives 33 each and leaves 1 over. The early return
  // above keeps both divisors from being 0.
  const int w = area.width() / columnCount(), h = area.height() / rowCount();
  for (int c = 0; c < columnCount(); ++c) setColumnWidth(c, std::max(1, w));
  for (int r = 0; r < rowCount(); ++r) setRowHeight(r, std::max(1, h));
}

void CGridCtrl::SetEditable(bool editable) {
  setEditTriggers(editable ? QAbstractItemView::DoubleClicked : QAbstractItemView::NoEditTriggers);
}

void CGridCtrl::SetGridBkColor(const QColor& colour) {
  QPalette pal = palette();
  pal.setColor(QPalette::Base, colour);
  setPalette(pal);
}

void CGridCtrl::resizeEvent(QResizeEvent* event) {
  QTableWidget::resizeEvent(event);
  ExpandToFit();
}

void CGridCtrl::mousePressEvent(QMouseEvent* event) {
  const QModelIndex at = indexAt(event->position().toPoint());
  header_press_ = !header_drag_selects_ && event->button() == Qt::LeftButton &&
                  (!at.isValid() || at.row() < fixed_rows_ || at.column() < fixed_columns_);
  if (header_press_) return;
  QTableWidget::mousePressEvent(event);
}

void CGridCtrl::mouseMoveEvent(QMouseEvent* event) {
  if (header_press_) return;
  QTableWidget::mouseMoveEvent(event);
}

void CGridCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (header_press_) {
    // The base class saw no press, so it is not given this release either; the next press decides
    // afresh.
    header_press_ = false;
    return;
  }
  QTableWidget::mouseReleaseEvent(event);
}
