#include "core/ptz/ptz_page.h"

#include <QGuiApplication>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>

#include "core/side_panel/side_page_background.h"
#include "ui/colour_button.h"
#include "ui/label.h"
#include "ui/resource_images.h"
#include "ui/ui_texts.h"

namespace {

struct Place {
  int id;
  int x, y, size;
  const char* tip_key;  // null: no tooltip
};
// The buttons in the order the page holds them.
const Place kPlaces[CPagePTZCtrl::kButtonCount] = {
    {palomer::kPtzUp, 70, 48, 35, nullptr},          {palomer::kPtzLeft, 24, 93, 35, nullptr},
    {palomer::kPtzDown, 70, 139, 35, nullptr},       {palomer::kPtzRight, 113, 93, 35, nullptr},
    {palomer::kPtzIrisAdd, 25, 225, 37, nullptr},    {palomer::kPtzIrisDec, 111, 225, 37, nullptr},
    {palomer::kPtzZoomAdd, 25, 265, 37, nullptr},    {palomer::kPtzZoomDec, 111, 265, 37, nullptr},
    {palomer::kPtzFocusAdd, 25, 305, 37, nullptr},   {palomer::kPtzFocusDec, 111, 305, 37, nullptr},
    {palomer::kPtzPresetCall, 81, 350, 24, "IDS_PTZTHANSFER"},
    {palomer::kPtzPresetSet, 107, 350, 24, "IDS_LOCALE"},
    {palomer::kPtzPresetClear, 134, 350, 24, "IDS_PTZCLEAR"},
    {palomer::kPtzContrastUp, 27, 442, 37, nullptr}, {palomer::kPtzContrastDown, 113, 442, 37, nullptr},
    {palomer::kPtzBrightnessUp, 27, 503, 37, nullptr}, {palomer::kPtzBrightnessDown, 113, 503, 37, nullptr},
};

const QColor kLabelColour(140, 140, 187);

QSize ScreenSize() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().size() : QSize(1024, 768);
}

}  // namespace

CPagePTZCtrl::CPagePTZCtrl(double scale_x, double scale_y, QWidget* parent)
    : QDialog(parent), scale_x_(scale_x), scale_y_(scale_y) {
  // A dialog is made a window of its own; the page is a child of the side
  // panel, placed and stacked with the other pages (under the tab strip).
  setWindowFlags(Qt::Widget);
  setAttribute(Qt::WA_OpaquePaintEvent);
  picture_ = palomer::ui::LoadBitmapResource(kBackgroundBitmap);
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    auto* b = new CButtonPTZ(this);
    b->SetDlgCtrlID(kPlaces[i].id);
    b->setObjectName(QString::number(kPlaces[i].id));
    b->setFocusPolicy(Qt::NoFocus);
    b->SetFlat(true);
    b->SetBackgroundSource(&cache_);
    b->SetTransparent(false);
    connect(b, &CButtonPTZ::ptzButtonState, this, &CPagePTZCtrl::ptzButtonState, Qt::DirectConnection);
    buttons_[i] = b;
  }
  edit_ = new QLineEdit(QStringLiteral("0"), this);
  edit_->setObjectName(QString::number(palomer::kPtzPresetEdit));
  edit_->setMaxLength(8);
  edit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edit_->setFrame(false);
  label_ = new CLabel(this);
  label_->SetDlgCtrlID(palomer::kPtzColourLabel);
  // The controls' places, tooltips and the label's text and colour.
  PlaceControls();
}

CPagePTZCtrl::~CPagePTZCtrl() {
  // The buttons paint from the page's cache, which goes with the page.
  if (CButtonST2::BackgroundSource() == &cache_ && !buttons_.empty() && buttons_[0])
    buttons_[0]->SetBackgroundSource(nullptr);
}

void CPagePTZCtrl::PlaceControls() {
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const Place& p = kPlaces[i];
    buttons_[i]->setGeometry(p.x, p.y, p.size, p.size);
    if (p.tip_key) buttons_[i]->SetTooltipText(palomer::ui::UiText(QString::fromLatin1(p.tip_key)), true);
    buttons_[i]->show();
  }
  edit_->setGeometry(54, 355, 25, 15);
  edit_->show();
  label_->setGeometry(27, 400, 100, 28);
  label_->SetText(palomer::ui::UiText(QStringLiteral("IDS_COLORSETTING")));
  label_->SetTextColor(kLabelColour);
  label_->SetBkColor(QColor(0, 0, 0, 0));
  label_->show();
}

CButtonPTZ* CPagePTZCtrl::Button(int id) const {
  for (CButtonPTZ* b : buttons_)
    if (b && b->GetDlgCtrlID() == id) return b;
  return nullptr;
}

palomer::PresetInput CPagePTZCtrl::ReadPresetNumber() {
  const palomer::PresetInput in = palomer::ParsePresetNumber(edit_->text().toStdString());
  if (in.error == palomer::PresetInput::Error::kNone) preset_ = in.value;
  return in;
}

void CPagePTZCtrl::SetPresetNumber(int value) {
  preset_ = value;
  edit_->setText(QString::number(value));
}

QString CPagePTZCtrl::NotNumberMessage() { return QStringLiteral("Please enter an integer."); }

QString CPagePTZCtrl::RangeMessage(int low, int high) {
  return QStringLiteral("Please enter an integer between %1 and %2.").arg(low).arg(high);
}

void CPagePTZCtrl::BuildCache() {
  const QImage composed = palomer::ComposeSidePageBackground(picture_, size(), ScreenSize().height());
  cache_ = composed.isNull() ? QPixmap() : QPixmap::fromImage(composed);
  // The buttons show the new background at their next paint; the controls
  // keep the places they were given when the page was made.
  for (CButtonPTZ* b : buttons_) b->update();
}

void CPagePTZCtrl::paintEvent(QPaintEvent*) {
  const QSize screen = ScreenSize();
  if (screen.width() >= 1024 && screen.height() >= 768 && screen != cache_screen_) {
    cache_screen_ = screen;
    cache_ = QPixmap();
  }
  if (cache_.isNull() || cache_.size() != size()) BuildCache();
  QPainter p(this);
  if (cache_.isNull()) {
    p.fillRect(rect(), QColor(37, 43, 52));
    return;
  }
  p.drawPixmap(0, 0, cache_);
}

void CPagePTZCtrl::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  cache_ = QPixmap();
}

void CPagePTZCtrl::keyPressEvent(QKeyEvent* event) {
  // A child page: Enter and Escape never end it.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
