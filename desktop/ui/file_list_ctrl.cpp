/*
 * Draws a skinned list in its own colours in two layers. The delegate first recolours selected
 * rows while the base class paints the items, then paintEvent lays the grid lines over the
 * finished picture. Both take their colours from the class constants, so the band behind a
 * selected row's text and its repainted column edges match.
 */
#include "ui/file_list_ctrl.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Selected rows in the list's own colours, not the system highlight.
class SelectionDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    // With the selected flag cleared, the style paints an ordinary row, so it uses the Text role
    // and the background brush set here instead of the system highlight.
    if (o->state & QStyle::State_Selected) {
      o->state &= ~QStyle::State_Selected;
      o->palette.setColor(QPalette::Text, CFileListCtrl::kSelectionText);
      o->backgroundBrush = CFileListCtrl::kSelectionBack;
    }
    o->state &= ~QStyle::State_HasFocus;
  }
};

}  // namespace

CFileListCtrl::CFileListCtrl(QWidget* parent) : CSkinListCtrl(parent) {
  setItemDelegate(new SelectionDelegate(this));
  QPalette pal = palette();
  pal.setColor(QPalette::Base, kBackground);
  pal.setColor(QPalette::AlternateBase, kBackground);
  setPalette(pal);
  viewport()->setAutoFillBackground(true);
  // The first column can be neither dragged nor auto-sized.
  SkinHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
  // A section added later starts with the header's default resize mode, so the fixed mode is set
  // again whenever the number of columns changes.
  connect(SkinHeader(), &QHeaderView::sectionCountChanged, this, [this] {
    if (SkinHeader()->count() > 0) SkinHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
  });
}

int CFileListCtrl::GridRows() const {
  // The scroll value serves as the index of the top row, which holds only while the list scrolls
  // by whole items. With 20 rows, value 0 gives 16 grid rows and value 10 gives 10.
  const int top = verticalScrollBar()->value();
  return std::clamp(topLevelItemCount() - top, 0, kGridRowLimit);
}

void CFileListCtrl::paintEvent(QPaintEvent* event) {
  QTreeWidget::paintEvent(event);
  QPainter p(viewport());
  p.setPen(QPen(kGrid, 1));
  const int w = viewport()->width();
  const int bottom = viewport()->height() - 1;
  const int top = 0;  // the line under the header
  p.drawLine(w - 1, top, 0, top);
  p.drawLine(0, top, 0, bottom);
  p.drawLine(0, bottom, w - 1, bottom);

  const int rows = GridRows();
  if (topLevelItemCount() == 0) return;
  // The top row's height stands for every row, so the grid fits only rows of equal height.
  const int h = visualItemRect(topLevelItem(verticalScrollBar()->value())).height();
  if (h <= 0) return;
  int x = -horizontalScrollBar()->value();
  for (int c = 0; c < columnCount() && x < w; ++c) {
    x += header()->sectionSize(c);
    if (x >= w) break;
    p.drawLine(x, top + 1, x, top + 1 + rows * h);
  }
  // Inside a selected row the column edges take the row's colour, so the row
  // reads as one band.
  const int first = verticalScrollBar()->value();
  for (int d = 0; d < rows; ++d) {
    const int y = top + 1 + (d + 1) * h;
    p.setPen(QPen(kGrid, 1));
    p.drawLine(0, y, w - 1, y);
    if (!IsItemSelected(first + d)) continue;
    int edge = 0;
    p.setPen(QPen(kSelectionBack, 1));
    for (int c = 0; c + 1 < columnCount(); ++c) {
      edge += header()->sectionSize(c);
      if (c == 0) continue;  // from the second column's right edge on
      if (edge >= w) break;
      // The edge stays between the row's two grid lines: with a height of 20, row 0 is repainted
      // from 2 to 20 and its lower line is at 21.
      const int rowTop = top + 1 + d * h + 1;
      p.drawLine(edge, rowTop, edge, rowTop + h - 2);
    }
  }
}

void CFileListCtrl::wheelEvent(QWheelEvent* event) {
  UpdateThumbs();
  CSkinListCtrl::wheelEvent(event);
}
