/*
 * Keeps a table whose cells fill the viewport, with header cells that are ordinary items marked by
 * two counts, as Qt's own headers are hidden. Setting a header text or resizing the control runs
 * ExpandToFit, which gets widths and heights from SectionSizes, applies them and then lets
 * FitHeaderTexts shrink the texts that are still too large. Changing a row or column count only
 * restyles the cells, so a header text, a resize or a direct ExpandToFit must follow to size them.
 * The mouse handlers share one flag that keeps a drag begun on a header from selecting.
 */
#include "ui/grid_ctrl.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <algorithm>

namespace {
const QColor kFixedCell(212, 208, 200);
// The smallest pixel size a header text is drawn at to fit its cell.
constexpr int kSmallestHeaderPixels = 9;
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
  // Without scroll bars, new cell sizes can't change the viewport size that ExpandToFit measures.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The selection shows through the cell colours.
  QPalette pal = palette();
  pal.setColor(QPalette::Highlight, QColor(0, 0, 128, 60));
  // A selected cell keeps its normal text colour, as the highlight is only a faint tint.
  pal.setColor(QPalette::HighlightedText, pal.color(QPalette::Text));
  setPalette(pal);
  connect(this, &QTableWidget::itemSelectionChanged, this, &CGridCtrl::selectionChanged);
}

// Makes a missing item on first use and hands it to the table, which owns it from then on. Outside
// the table it returns null, which the setters take as nothing to do.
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
  // The count may exceed the rows present, so it can be set before them; SectionSizes clamps it to
  // the real count.
  fixed_rows_ = std::max(0, rows);
  StyleFixedCells();
}

void CGridCtrl::SetFixedColumnCount(int columns) {
  fixed_columns_ = std::max(0, columns);
  StyleFixedCells();
}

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

// Only header texts trigger a new layout, since the other sections share the space left over
// whatever they contain.
void CGridCtrl::SetItemText(int row, int column, const QString& text) {
  QTableWidgetItem* item = Cell(row, column);
  if (!item) return;
  item->setText(text);
  // A header's text may ask for a wider column or a taller row.
  if (row < fixed_rows_ || column < fixed_columns_) ExpandToFit();
}

QString CGridCtrl::GetItemText(int row, int column) const {
  const QTableWidgetItem* item = this->item(row, column);
  return item ? item->text() : QString();
}

void CGridCtrl::SetItemBkColour(int row, int column, const QColor& colour) {
  QTableWidgetItem* item = Cell(row, column);
  if (!item) return;
  // An empty brush has the style NoBrush, by which GetItemBkColour later recognises "no colour".
  item->setBackground(colour.isValid() ? QBrush(colour) : QBrush());
}

QColor CGridCtrl::GetItemBkColour(int row, int column) const {
  const QTableWidgetItem* item = this->item(row, column);
  if (!item || item->background().style() == Qt::NoBrush) return QColor();
  return item->background().color();
}

// Merges the selected ranges into one bounding rectangle, which may take in unselected cells. Rows
// 1-2 with columns 3-4, plus rows 4-5 with column 1, give rows 1-5 and columns 1-4.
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
  clearSelection();
  if (range.IsValid()) setRangeSelected(QTableWidgetSelectionRange(range.min_row, range.min_col, range.max_row, range.max_col), true);
}

// With a style margin of 2, each side takes 3 pixels, so a text 40 pixels wide needs 40 + 6 + 1 =
// 47.
QSize CGridCtrl::TextRoom(const QString& text, const QFont& font) const {
  // A cell draws its text inside the focus frame's margin on either side,
  // and the grid line takes one pixel more.
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  const QFontMetrics metrics(font);
  return QSize(metrics.horizontalAdvance(text) + 2 * margin + 1, metrics.height() + 2 * margin + 1);
}

QSize CGridCtrl::CellTextRoom(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  if (!cell) return QSize();
  // A cell has a font of its own after FitHeaderTexts has shrunk its text; otherwise the table's
  // font is measured.
  const QVariant own = cell->data(Qt::FontRole);
  return TextRoom(cell->text(), own.isValid() ? own.value<QFont>() : font());
}

// Each pass starts again from the table's full font size, so a text shrunk earlier grows back once
// its cell has room. The size drops a pixel at a time and stops at the smallest size even if the
// text still does not fit.
void CGridCtrl::FitHeaderTexts() {
  const int full = QFontInfo(font()).pixelSize();
  for (int r = 0; r < rowCount(); ++r)
    for (int c = 0; c < columnCount(); ++c) {
      QTableWidgetItem* cell = item(r, c);
      if (!cell || (r >= fixed_rows_ && c >= fixed_columns_) || cell->text().isEmpty()) continue;
      QFont smaller = font();
      int size = full;
      auto fits = [&] {
        const QSize need = TextRoom(cell->text(), smaller);
        return need.width() <= columnWidth(c) && need.height() <= rowHeight(r);
      };
      while (size > kSmallestHeaderPixels && !fits()) smaller.setPixelSize(--size);
      // Clearing the role, rather than storing the full-size font, lets the cell follow the
      // table's font again.
      if (size == full)
        cell->setData(Qt::FontRole, QVariant());
      else
        cell->setFont(smaller);
    }
}

// The count must be above zero because the length is divided by it; ExpandToFit returns early for
// an empty table. For 8 sections, 1 fixed, 103 pixels and a need of 30, the equal share is 12, so
// the fixed one gets 30. The other 73 pixels give a share of 10 with 3 left over: three sections
// of 11 and four of 10.
std::vector<int> CGridCtrl::SectionSizes(int count, int fixed, int length,
                                         const std::function<int(int)>& need) {
  std::vector<int> sizes(static_cast<std::size_t>(count), 1);
  fixed = std::clamp(fixed, 0, count);
  const int equal = std::max(1, length / count);
  int used = 0;
  for (int i = 0; i < fixed; ++i) {
    sizes[static_cast<std::size_t>(i)] = std::max(equal, need(i));
    used += sizes[static_cast<std::size_t>(i)];
  }
  if (count > fixed) {
    // Equal shares; the pixels left over go one each to the first sections.
    const int rest = std::max(0, length - used), share = std::max(1, rest / (count - fixed));
    // When there are fewer pixels than sections, each still gets 1 and the total runs past the
    // length: 5 pixels for 7 sections give 7, with nothing left over.
    int left_over = std::max(0, rest - share * (count - fixed));
    for (int i = fixed; i < count; ++i)
      sizes[static_cast<std::size_t>(i)] = share + (left_over-- > 0 ? 1 : 0);
  }
  return sizes;
}

void CGridCtrl::ExpandToFit() {
  if (rowCount() == 0 || columnCount() == 0) return;
  const QSize area = viewport()->size();
  // Needs are measured in the table's font, not a cell's shrunken one, so an earlier shrink does
  // not make the column narrower.
  const std::vector<int> widths =
      SectionSizes(columnCount(), fixed_columns_, area.width(), [this](int column) {
        int widest = 0;
        for (int r = 0; r < rowCount(); ++r)
          widest = std::max(widest, TextRoom(GetItemText(r, column), font()).width());
        return widest;
      });
  // Empty cells are skipped because even an empty text has a line height; a header row without
  // texts falls back to the equal share.
  const std::vector<int> heights = SectionSizes(rowCount(), fixed_rows_, area.height(), [this](int row) {
    int tallest = 0;
    for (int c = 0; c < columnCount(); ++c)
      if (!GetItemText(row, c).isEmpty())
        tallest = std::max(tallest, TextRoom(GetItemText(row, c), font()).height());
    return tallest;
  });
  for (int c = 0; c < columnCount(); ++c) setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
  for (int r = 0; r < rowCount(); ++r) setRowHeight(r, heights[static_cast<std::size_t>(r)]);
  // Must come after the new sizes are applied, as it compares the texts with the current column
  // widths and row heights.
  FitHeaderTexts();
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
  // A press outside the cells counts as a header press too. The flag is worked out anew on every
  // press, so an old value never carries over.
  header_press_ = !header_drag_selects_ && event->button() == Qt::LeftButton &&
                  (!at.isValid() || at.row() < fixed_rows_ || at.column() < fixed_columns_);
  if (header_press_) return;
  QTableWidget::mousePressEvent(event);
}

void CGridCtrl::mouseMoveEvent(QMouseEvent* event) {
  // The base class was not given the press, so the moves and the release that belong to it are
  // held back as well.
  if (header_press_) return;
  QTableWidget::mouseMoveEvent(event);
}

void CGridCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (header_press_) {
    header_press_ = false;
    return;
  }
  QTableWidget::mouseReleaseEvent(event);
}
