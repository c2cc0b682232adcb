/*
 * Shows a tree widget as a flat list with picture-built column headings and keeps a separate
 * scroll bar widget at its right edge. The native vertical bar is hidden but still holds the range
 * and value; its signals and the key handlers call UpdateThumbs(), which makes the skinned bar
 * read them again. InitSkinScrollbars() creates the bars, and until then the QPointers are null
 * and the placing and thumb code does nothing. Moves and resizes of the list reach
 * PlaceVerticalBar() through event().
 */
#include "ui/skin_list_ctrl.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include "ui/memory_surfaces.h"
#include "ui/resource_images.h"

using palomer::ui::LoadBitmapResource;

CSkinHeaderCtrl::CSkinHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setHighlightSections(false);
  setMinimumSectionSize(0);  // a column may be hidden by a zero width
}

QSize CSkinHeaderCtrl::sizeHint() const {
  return QSize(QHeaderView::sizeHint().width(), kHeight);
}

void CSkinHeaderCtrl::paintEvent(QPaintEvent*) {
  QPainter target(viewport());
  const QRect client = viewport()->rect();
  CMemDC mem(&target, &client);
  QPainter& p = mem.painter();
  p.fillRect(client, QColor(47, 47, 47));
  p.setPen(QPen(QColor(123, 123, 123), 1));
  const QImage left = LoadBitmapResource(287);
  const QImage middle = LoadBitmapResource(284);
  const QImage right = LoadBitmapResource(280);
  // Picks a source strip one pixel wide, which drawImage() stretches across the whole middle of a
  // heading.
  auto column = [](const QImage& image, int x) { return QRect(x, 0, 1, image.height()); };
  const int h = kHeight;
  if (!middle.isNull())
    p.drawImage(QRect(client.left() + 2, 0, client.width() - 4, h), middle, column(middle, 0));

  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(18);
  font.setBold(true);
  p.setFont(font);
  for (int i = 0; i < count(); ++i) {
    if (isSectionHidden(i)) continue;
    // Already includes the horizontal scroll offset, so headings stay above their columns when the
    // list is scrolled sideways.
    const int x = sectionViewportPosition(i);
    const int w = sectionSize(i);
    if (w <= 0) continue;
    const QRect item(x, 0, w, h);
    // Each heading is two 2-pixel end caps around a stretched middle: at x = 10 and w = 80 the
    // left cap covers 10 to 11, the middle 12 to 87 and the right cap 88 to 89. At 4 pixels or
    // less there is no room for a middle, hence the w > 4 test below.
    if (!left.isNull()) p.drawImage(QRect(x, 0, 2, h), left, QRect(0, 0, 2, left.height()));
    if (!middle.isNull() && w > 4)
      p.drawImage(QRect(x + 2, 0, w - 4, h), middle, column(middle, 0));
    if (!right.isNull())
      p.drawImage(QRect(x + w - 2, 0, 2, h), right, QRect(right.width() - 2, 0, 2, right.height()));
    const QString text = model() ? model()->headerData(i, orientation()).toString().left(255) : QString();
    const QRect area = item.adjusted(2, 4, -2, -2);
    p.setPen(QColor(153, 153, 153));
    p.drawText(area, Qt::AlignCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(text, Qt::ElideRight, area.width()));
  }
}

CSkinListCtrl::CSkinListCtrl(QWidget* parent) : QTreeWidget(parent) {
  header_ = new CSkinHeaderCtrl(this);
  setHeader(header_);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setItemsExpandable(false);
  // Makes the native bar's value count rows rather than pixels, so one line step of the skinned
  // bar moves the list by one row.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The skinned bar replaces the native ones; the client is the whole list.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // The thumb follows every change of the list's position or length.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CSkinListCtrl::UpdateThumbs);
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &CSkinListCtrl::UpdateThumbs);
}

CSkinListCtrl::~CSkinListCtrl() {
  // The bars are children of the list's parent, so they would otherwise outlive the list. If the
  // parent has already deleted them, the QPointers are null and delete does nothing.
  delete vbar_.data();
  delete hbar_.data();
}

void CSkinListCtrl::InitSkinScrollbars() {
  QWidget* parent = parentWidget();
  // An existing bar is kept, so a repeated call only attaches and places it again.
  if (!vbar_) {
    vbar_ = new CSkinVerticleScrollbar(parent);
    vbar_->setObjectName(QStringLiteral("skinVerticalBar"));
    vbar_->setProperty("dlgCtrlId", kScrollbarId);
  }
  if (!hbar_) {
    hbar_ = new CSkinHorizontalScrollbar(parent);
    // The horizontal bar gets an empty rectangle, and show() below is called for the vertical bar
    // alone.
    hbar_->setGeometry(QRect());
    hbar_->setProperty("dlgCtrlId", kScrollbarId);
  }
  vbar_->SetList(this);
  hbar_->SetList(this);
  vbar_->show();
  PlaceVerticalBar();
}

void CSkinListCtrl::PlaceVerticalBar() {
  if (!vbar_) return;
  const QRect g = geometry();
  // geometry() is in the parent's coordinates, which the bar shares. A list at x = 10 and 300 wide
  // puts the bar at x = 310, outside the list, so the owner has to leave kWidth pixels free there.
  vbar_->setGeometry(g.x() + g.width(), g.y(), CSkinVerticleScrollbar::kWidth, g.height());
  vbar_->UpdateThumb();
}

void CSkinListCtrl::UpdateThumbs() {
  if (vbar_) vbar_->UpdateThumb();
}

bool CSkinListCtrl::IsItemSelected(int index) const {
  // topLevelItem() returns null for an index out of range, which reads as not selected here and is
  // ignored in SetItemSelected().
  const QTreeWidgetItem* item = topLevelItem(index);
  return item && item->isSelected();
}

void CSkinListCtrl::SetItemSelected(int index, bool selected) {
  if (QTreeWidgetItem* item = topLevelItem(index)) item->setSelected(selected);
}

void CSkinListCtrl::keyPressEvent(QKeyEvent* event) {
  // The base class goes first because it moves the current row and may scroll; the thumb then
  // reads the new position.
  QTreeWidget::keyPressEvent(event);
  UpdateThumbs();
}

void CSkinListCtrl::keyReleaseEvent(QKeyEvent* event) {
  QTreeWidget::keyReleaseEvent(event);
  UpdateThumbs();
}

bool CSkinListCtrl::event(QEvent* event) {
  const bool handled = QTreeWidget::event(event);
  // A list moved or resized by its owner keeps its bar beside it.
  if (event->type() == QEvent::Move || event->type() == QEvent::Resize) PlaceVerticalBar();
  return handled;
}
