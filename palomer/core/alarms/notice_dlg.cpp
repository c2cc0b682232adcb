#include "core/alarms/notice_dlg.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace {

// Measures each line for the list's width, so that a long line takes as
// many text rows as it wraps into.
class WrappingDelegate : public QStyledItemDelegate {
 public:
  explicit WrappingDelegate(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem wrapped(option);
    wrapped.rect.setWidth(std::max(1, list_->viewport()->width()));
    wrapped.features |= QStyleOptionViewItem::WrapText;
    return QStyledItemDelegate::sizeHint(wrapped, index);
  }

 private:
  QListWidget* list_;
};

}  // namespace

CNoticeListCtrl::CNoticeListCtrl(QWidget* parent) : QListWidget(parent) {
  setWordWrap(true);
  setTextElideMode(Qt::ElideNone);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(false);
  setItemDelegate(new WrappingDelegate(this));
}

int CNoticeListCtrl::WidthForOneLine(const QString& text) const {
  QStyleOptionViewItem option;
  option.initFrom(this);
  option.font = font();
  option.text = text;
  option.features = QStyleOptionViewItem::HasDisplay;
  option.rect = QRect();
  const int item = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
  return item + 2 * frameWidth() + verticalScrollBar()->sizeHint().width() + 2 * spacing();
}

CDlgNotice::CDlgNotice(QWidget* parent) : QDialog(parent), list_(new CNoticeListCtrl(this)) {
  setWindowTitle(QStringLiteral("NOTICE"));
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  list_->SetDlgCtrlID(kListId);
  auto* close = new QPushButton(QStringLiteral("CLOSE"), this);
  close->setObjectName(QStringLiteral("1"));
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(close, 0, Qt::AlignHCenter);
  const QScreen* screen = QGuiApplication::primaryScreen();
  area_ = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  resize(kLeastWidth, kHeight);
}

void CDlgNotice::SetArea(const QRect& area) {
  if (!area.isValid()) return;
  area_ = area;
  Fit();
}

void CDlgNotice::AppendLine(const QString& text) {
  list_->addItem(text);
  list_->scrollToBottom();
  Fit();
}

QStringList CDlgNotice::Lines() const {
  QStringList out;
  for (int i = 0; i < list_->count(); ++i) out << list_->item(i)->text();
  return out;
}

void CDlgNotice::Fit() {
  if (fitting_) return;
  fitting_ = true;
  // The frame the window manager adds is known once it framed the window;
  // until then room is kept for a border on either side.
  const QRect frame = frameGeometry(), inner = geometry();
  const bool framed = frame != inner;
  const int frame_w = framed ? frame.width() - inner.width() : kFrameAllowance;
  const int frame_h = framed ? frame.height() - inner.height() : 0;
  const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
  int longest = 0;
  for (int i = 0; i < list_->count(); ++i)
    longest = std::max(longest, list_->WidthForOneLine(list_->item(i)->text()));
  const int room = std::max(1, area_.width() - frame_w);
  const int width = std::clamp(longest + margins.left() + margins.right(), std::min(kLeastWidth, room), room);
  const int height = std::max(1, std::min(kHeight, area_.height() - frame_h));
  resize(width, height);
  // Top of the area, in the middle; the position is the frame's corner.
  // Before the window exists and once its frame is known, moving the widget
  // places the frame; in between, the window manager is asked to put the
  // frame's corner there.
  const QPoint corner(area_.left() + std::max(0, (area_.width() - width - frame_w) / 2), area_.top());
  QWindow* window = windowHandle();
  if (framed || !window || !testAttribute(Qt::WA_WState_Created))
    move(corner);
  else
    window->setFramePosition(corner);
  fitting_ = false;
}

void CDlgNotice::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Fit();
}

void CDlgNotice::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  // The window manager's frame came after the window was placed: place it
  // again when the frame reaches outside the area.
  if (isVisible() && !area_.contains(frameGeometry())) Fit();
}
