/*
 * Shows a button that opens a list in a separate top-level popup and reports the chosen row. A
 * left press opens the popup under the button; a click or key in the list raises
 * selectionChangedByUser, CListWnd hides itself and decides whether that was a choice, and
 * CDropButton then may take over the item's text and emits dropListSelect through the event queue.
 * The popup also goes away when the list loses focus or when a timer finds the pointer off both
 * button and popup. The button owns the popup, which has no parent widget.
 */
#include "ui/drop_button.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "ui/resource_images.h"

namespace {
const int kTextColourRole = Qt::UserRole + 1;
const int kSelectedTextColourRole = Qt::UserRole + 2;
}  // namespace

// Each item in its own colours, framed in the list's background colour.
class DropItemDelegate : public QStyledItemDelegate {
 public:
  explicit DropItemDelegate(CDropList* list) : QStyledItemDelegate(list), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return QSize(list_->viewport()->width(), list_->ItemHeight());
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (!index.isValid()) return;
    const bool selected = option.state & QStyle::State_Selected;
    // drawRect puts its one-pixel outline on the rectangle's edge, so this enlargement lets the
    // brush fill the whole item while the lines fall just outside it.
    const QRect frame = option.rect.adjusted(-1, -1, 0, 0);
    p->save();
    p->setPen(list_->background_);
    p->setBrush(selected ? list_->selection_ : list_->background_);
    p->drawRect(frame.adjusted(0, 0, 0, 0));
    const QColor ink = index.data(selected ? kSelectedTextColourRole : kTextColourRole).value<QColor>();
    p->setPen(ink);
    p->setFont(list_->font());
    const QRect area(option.rect.left() + 4, option.rect.top(), option.rect.width() - 9,
                     option.rect.height());
    const QString text = p->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, area.width());
    p->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    p->restore();
  }

 private:
  CDropList* list_;
};

CDropList::CDropList(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new DropItemDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setUniformItemSizes(true);
  SetBkColor(Qt::white);
}

// The unnamed position is ignored: items are appended, and the returned row is the last one.
int CDropList::InsertItem(const QString& text, int, QColor textColour, QColor selectedTextColour) {
  auto* item = new QListWidgetItem(text);
  item->setData(kTextColourRole, textColour);
  item->setData(kSelectedTextColourRole, selectedTextColour);
  addItem(item);
  return count() - 1;
}

void CDropList::ResetContent() {
  previous_ = 0;
  clear();
}

void CDropList::SetBkColor(QColor colour) {
  background_ = colour;
  QPalette pal = palette();
  pal.setColor(QPalette::Base, colour);
  setPalette(pal);
  viewport()->repaint();
}

void CDropList::SetSelectionColor(QColor colour) {
  selection_ = colour;
  viewport()->repaint();
}

void CDropList::SetListFont(const QFont& font) {
  // The first font wins; it also fixes the row height that the delegate and PopupListHeight use,
  // so later calls change neither.
  if (fontSet_) return;
  fontSet_ = true;
  setFont(font);
  // The height the font was asked for, else the height it has.
  itemHeight_ = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
  doItemsLayout();
}

void CDropList::mouseReleaseEvent(QMouseEvent* event) {
  QListWidget::mouseReleaseEvent(event);
  const QModelIndex index = indexAt(event->position().toPoint());
  // Sent even when the row was already current, so picking the same item again counts as a choice.
  if (event->button() == Qt::LeftButton && index.isValid()) emit selectionChangedByUser(index.row());
}

void CDropList::keyPressEvent(QKeyEvent* event) {
  const int before = currentRow();
  QListWidget::keyPressEvent(event);
  if (currentRow() != before) emit selectionChangedByUser(currentRow());
}

void CDropList::focusOutEvent(QFocusEvent* event) {
  QListWidget::focusOutEvent(event);
  if (QWidget* popup = window(); popup && popup != this && popup->isVisible()) popup->hide();
}

CListWnd::CListWnd(CDropButton* owner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      owner_(owner) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  resize(200, 200);
  list_ = new CDropList(this);
  list_->setGeometry(1, 1, 198, 198);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);  // the popup's border
  setPalette(pal);
  setAutoFillBackground(true);
  connect(list_, &CDropList::selectionChangedByUser, this, &CListWnd::OnChoice);
}

void CListWnd::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  list_->setGeometry(1, 1, std::max(0, width() - 2), std::max(0, height() - 2));
}

void CListWnd::OnChoice(int index) {
  // A hidden window keeps its geometry, so the pointer test below still works. A mouse click
  // passes it; an arrow key passes only with the pointer over the popup.
  hide();
  if (geometry().contains(QCursor::pos())) {
    owner_->OnDropListSelect(index);
  } else {
    // Moved by the keyboard while the pointer is elsewhere: not a choice.
    const QSignalBlocker block(list_);
    list_->setCurrentRow(list_->PreviousChoice());
  }
}

CDropButton::CDropButton(QWidget* parent) : QAbstractButton(parent) {
  closeTimer_.setInterval(1000);
  connect(&closeTimer_, &QTimer::timeout, this, &CDropButton::CheckPointer);
}

CDropButton::~CDropButton() { delete popup_.data(); }

bool CDropButton::Create(const QString& caption, const QRect& rect, QWidget* parent, int skinId,
                         int id, QColor, QColor, QColor captionColour, QColor, const QFont& font,
                         QColor listColour) {
  setParent(parent);
  setText(caption);
  setGeometry(rect);
  SetDlgCtrlID(id);
  skinId_ = skinId == 0 ? kDefaultSkin : skinId;
  skin_ = palomer::ui::LoadBitmapResource(skinId_);
  caption_ = captionColour;
  font_ = font;
  popupWidth_ = rect.width();
  // A repeated Create keeps the popup and its items, and with them the font set first.
  if (!popup_) popup_ = new CListWnd(this);
  popup_->List()->SetListFont(font);
  popup_->List()->SetBkColor(listColour);
  show();
  return popup_ != nullptr;
}

CDropList* CDropButton::List() const { return popup_ ? popup_->List() : nullptr; }

bool CDropButton::IsPopupVisible() const { return popup_ && popup_->isVisible(); }

int CDropButton::PopupListHeight() const {
  const CDropList* list = List();
  int h = maxPopupHeight_;
  // Five rows of 12 pixels ask for 60, cut to maxPopupHeight_ if that is less; an empty list gets
  // the full maximum.
  if (list && list->count() > 0) h = std::min(h, list->count() * list->ItemHeight());
  return h;
}

void CDropButton::OpenPopup() {
  const QPoint bottomLeft = mapToGlobal(QPoint(0, height()));
  // One pixel up and one taller, so the popup overlaps the button's bottom row and leaves no gap.
  popupRect_ = QRect(bottomLeft.x(), bottomLeft.y() - 1, popupWidth_, PopupListHeight() + 1);
  popup_->setGeometry(popupRect_);
  popup_->show();
  popup_->raise();
  if (parentWidget()) parentWidget()->setFocus(Qt::OtherFocusReason);
  closeTimer_.start();
}

void CDropButton::ClosePopup() {
  if (popup_) popup_->hide();
  closeTimer_.stop();
}

void CDropButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && popup_) {
    if (popup_->isVisible()) {
      // A press on the button lies outside popupRect_ except in the overlapping row, so a second
      // press closes a popup that is still showing.
      if (!popupRect_.contains(event->globalPosition().toPoint())) ClosePopup();
    } else {
      OpenPopup();
    }
  }
  QAbstractButton::mousePressEvent(event);
}

void CDropButton::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void CDropButton::focusInEvent(QFocusEvent* event) {
  QAbstractButton::focusInEvent(event);
  update();
}

void CDropButton::CheckPointer() {
  if (!popup_ || !popup_->isVisible()) {
    closeTimer_.stop();
    return;
  }
  // The popup and the button above it.
  QRect area = popup_->geometry();
  // Raising the top edge by the button's height adds the button to the area. The check runs once a
  // second, so the popup may outlast the pointer by about that long.
  area.setTop(area.top() - height());
  if (!area.contains(QCursor::pos())) ClosePopup();
}

void CDropButton::OnDropListSelect(int index) {
  CDropList* list = List();
  if (showChoice_ && list && list->item(index)) setText(list->item(index)->text());
  const int id = GetDlgCtrlID();
  // Queued, so receivers run after this method has returned, with the caption and the previous
  // choice already updated; id and index are copied at the time of choice.
  QMetaObject::invokeMethod(
      this, [this, id, index] { emit dropListSelect(id, index); }, Qt::QueuedConnection);
  if (list) list->SetPreviousChoice(index);
  update();
}

void CDropButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The source rectangle is the button's size, so a larger skin is cropped, not scaled.
  if (!skin_.isNull()) p.drawImage(QPoint(0, 0), skin_, QRect(QPoint(0, 0), size()));
  p.setFont(font_);
  p.setPen(caption_);
  const QFontMetrics fm(font_);
  // With a button 100 wide and an M of 10, the caption gets 75 pixels starting at 5, and longer
  // text is elided.
  const QRect area(5, 0, width() - fm.horizontalAdvance(QLatin1Char('M')) - 10 - 5, height());
  p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             fm.elidedText(text(), Qt::ElideRight, area.width()));
}
