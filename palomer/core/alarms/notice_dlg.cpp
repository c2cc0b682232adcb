#include "core/alarms/notice_dlg.h"

#include <QGuiApplication>
#include <QMetaObject>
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

// Where a line keeps the width of its text on one line, measured once: the
// window is fitted at every line, over all the lines it keeps.
constexpr int kTextWidthRole = Qt::UserRole;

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

int CNoticeListCtrl::MeasureText(const QString& text) const {
  QStyleOptionViewItem option;
  option.initFrom(this);
  option.font = font();
  option.text = text;
  option.features = QStyleOptionViewItem::HasDisplay;
  option.rect = QRect();
  return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
}

int CNoticeListCtrl::SideWidth() const {
  return 2 * frameWidth() + verticalScrollBar()->sizeHint().width() + 2 * spacing();
}

void CNoticeListCtrl::AddLine(const QString& text) {
  auto* item = new QListWidgetItem(text);
  item->setData(kTextWidthRole, MeasureText(text));
  addItem(item);
}

int CNoticeListCtrl::LongestLineWidth() const {
  int longest = 0;
  for (int i = 0; i < count(); ++i) {
    const QVariant kept = item(i)->data(kTextWidthRole);
    longest = std::max(longest, kept.isValid() ? kept.toInt() : MeasureText(item(i)->text()));
  }
  return count() > 0 ? longest + SideWidth() : 0;
}

void CNoticeListCtrl::changeEvent(QEvent* event) {
  QListWidget::changeEvent(event);
  // The kept widths were measured in the old font or style.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
    for (int i = 0; i < count(); ++i) item(i)->setData(kTextWidthRole, MeasureText(item(i)->text()));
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
  list_->AddLine(text);
  while (list_->count() > kLinesKept) delete list_->takeItem(0);
  // Scrolling lays the whole list out: done once for the lines that come
  // together, when the window's thread is free again.
  if (!scroll_pending_) {
    scroll_pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          scroll_pending_ = false;
          list_->scrollToBottom();
        },
        Qt::QueuedConnection);
  }
  Fit();
}

QStringList CDlgNotice::Lines() const {
  QStringList out;
  for (int i = 0; i < list_->count(); ++i) out << list_->item(i)->text();
  return out;
}

QSize CDlgNotice::FrameExtra() const {
  // The frame the window manager adds is known once it framed the window;
  // until then room is kept for a border on either side.
  const QRect frame = frameGeometry(), inner = geometry();
  if (frame == inner) return QSize(kFrameAllowance, 0);
  return frame.size() - inner.size();
}

QRect CDlgNotice::Placement() const {
  const QSize extra = FrameExtra();
  const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
  const int longest = list_->LongestLineWidth();
  const int room = std::max(1, area_.width() - extra.width());
  const int width = std::clamp(longest + margins.left() + margins.right(), std::min(kLeastWidth, room), room);
  const int height = std::max(1, std::min(kHeight, area_.height() - extra.height()));
  // Top of the area, in the middle.
  const QPoint corner(area_.left() + std::max(0, (area_.width() - width - extra.width()) / 2), area_.top());
  return QRect(corner, QSize(width, height) + extra);
}

void CDlgNotice::Fit() {
  if (fitting_) return;
  fitting_ = true;
  const QRect place = Placement();
  fitted_extra_ = FrameExtra();
  resize(place.size() - fitted_extra_);
  // The position is the frame's corner. Before the window exists and once
  // its frame is known, moving the widget places the frame; in between, the
  // window manager is asked to put the frame's corner there.
  const bool framed = frameGeometry() != geometry();
  QWindow* window = windowHandle();
  if (framed || !window || !testAttribute(Qt::WA_WState_Created))
    move(place.topLeft());
  else
    window->setFramePosition(place.topLeft());
  fitting_ = false;
}

void CDlgNotice::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Fit();
}

void CDlgNotice::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  FitAgainWhenNeeded();
}

void CDlgNotice::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FitAgainWhenNeeded();
}

void CDlgNotice::FitAgainWhenNeeded() {
  // The window manager's frame came after the window was placed (its size
  // differs from the room kept for it), or the manager moved the window out
  // of the area: it is placed again.
  if (isVisible() && (FrameExtra() != fitted_extra_ || !area_.contains(frameGeometry()))) Fit();
}
