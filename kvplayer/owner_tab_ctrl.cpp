#include "owner_tab_ctrl.h"

#include <QMouseEvent>
#include <QPainter>

COwnerTabCtrl::COwnerTabCtrl(int paintStyle, QWidget* parent) : QWidget(parent), style_(paintStyle) {}

bool COwnerTabCtrl::SetPaintStyle(int style) {
  if (style < 0 || style > 2) return false;
  style_ = style;
  update();
  return true;
}

void COwnerTabCtrl::SetBkColor(QColor colour) {
  background_ = colour;
  update();
}

QColor COwnerTabCtrl::GetTabColor() const { return palette().color(QPalette::Button); }
QColor COwnerTabCtrl::GetTabTextColor() const { return palette().color(QPalette::WindowText); }

int COwnerTabCtrl::InsertItem(int index, const QString& text) {
  index = std::clamp(index, 0, GetItemCount());
  texts_.insert(index, text);
  if (selected_ < 0) selected_ = 0;
  update();
  return index;
}

void COwnerTabCtrl::SetCurSel(int index) {
  if (index < 0 || index >= GetItemCount() || index == selected_) return;
  selected_ = index;
  update();
  emit selChange(index);
}

QRect COwnerTabCtrl::GetItemRect(int index) const {
  if (index < 0 || index >= GetItemCount()) return {};
  int x = 2;
  for (int i = 0; i < index; ++i) x += fontMetrics().horizontalAdvance(texts_[i]) + 24;
  return QRect(x, 2, fontMetrics().horizontalAdvance(texts_[index]) + 24, kTabHeight - 2);
}

QRect COwnerTabCtrl::DisplayRect() const {
  return rect().adjusted(0, GetItemCount() ? kTabHeight : 0, 0, 0);
}

void COwnerTabCtrl::EraseBackground(QPainter& p) {
  const QColor back = background_.isValid() ? background_ : palette().color(QPalette::Button);
  p.fillRect(rect(), palette().color(QPalette::Window));
  QRect tabs;
  for (int i = 0; i < GetItemCount(); ++i) tabs |= GetItemRect(i);
  const int h = tabs.height();
  tabs.adjust(-2, -3, 2, 3);
  const QRect c = rect();
  p.fillRect(QRect(c.left(), c.top(), c.width(), std::max(0, tabs.top() - c.top())), back);
  p.fillRect(QRect(c.left(), c.top(), 2, h + 2), back);
  p.fillRect(QRect(c.left() + tabs.width() - 2, c.top(), c.right() - (c.left() + tabs.width() - 2) + 1, h + 2), back);
}

void COwnerTabCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  EraseBackground(p);
  if (style_ != 2) {
    // The system's look: plain tabs with their text.
    for (int i = 0; i < GetItemCount(); ++i) {
      const QRect r = GetItemRect(i);
      p.fillRect(r, i == selected_ ? palette().color(QPalette::Base) : GetTabColor());
      p.setPen(GetTabTextColor());
      p.drawRect(r.adjusted(0, 0, -1, -1));
      p.drawText(r, Qt::AlignCenter, texts_[i]);
    }
    return;
  }
  DrawItemStruct d;
  d.painter = &p;
  d.rcItem = rect();
  d.rcItem.setTop(DisplayRect().top() - 2);
  DrawMainBorder(d);
  for (int i = GetItemCount() - 1; i >= 0; --i) {
    if (i == selected_) continue;
    d.itemId = i;
    d.selected = false;
    d.rcItem = GetItemRect(i);
    DrawItemBorder(d);
    DrawItem(d);
  }
  if (selected_ >= 0 && selected_ < GetItemCount()) {
    d.itemId = selected_;
    d.selected = true;
    d.rcItem = GetItemRect(selected_).adjusted(0, -2, 0, 1);
    DrawItemBorder(d);
    DrawItem(d);
  }
}

void COwnerTabCtrl::mousePressEvent(QMouseEvent* event) {
  for (int i = 0; i < GetItemCount(); ++i)
    if (GetItemRect(i).contains(event->position().toPoint())) SetCurSel(i);
  QWidget::mousePressEvent(event);
}
