#include "core/alarms/nid_alarm_dlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>

#include "ui/colour_button.h"
#include "ui/dialog_units.h"
#include "ui/label.h"
#include "ui/pub_skin.h"
#include "ui/resource_images.h"
#include "ui/ui_texts.h"

CDlgNIDALARM g_NidAlarmDlg;

namespace {

const QColor kWindowBackground(98, 96, 141);
const QColor kTitleBackground(173, 166, 191);
const QColor kTitleText(98, 96, 141);
const QColor kValueBackground(98, 96, 141);
const QColor kValueText(198, 197, 200);
constexpr int kTitleSize = 12;
constexpr int kValueSize = 10;
constexpr int kCloseBitmap = 106;

// The window of the pop-up: painted in the house colour.
class AlarmPopupWindow : public QDialog {
 public:
  explicit AlarmPopupWindow(QWidget* parent)
      : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), kWindowBackground);
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Enter and Escape would end the dialog; the pop-up stays until closed.
    event->accept();
  }
};

struct LabelPlace {
  int id;
  int x, y, w, h;  // dialog units
  const char* caption_key;  // caption labels; null for the values and the title
};
const LabelPlace kLabels[] = {
    {CDlgNIDALARM::kTitleLabel, 0, 0, 218, 11, nullptr},
    {CDlgNIDALARM::kDeviceCaption, 1, 20, 58, 14, "IDS_DEVICENAME"},
    {CDlgNIDALARM::kDeviceValue, 61, 20, 93, 14, nullptr},
    {CDlgNIDALARM::kTypeCaption, 1, 44, 58, 14, "IDS_ALARMTYPEX"},
    {CDlgNIDALARM::kTypeValue, 61, 44, 93, 14, nullptr},
    {CDlgNIDALARM::kTimeCaption, 1, 68, 58, 14, "IDS_ALARMTIME"},
    {CDlgNIDALARM::kTimeValue, 61, 68, 93, 14, nullptr},
};

}  // namespace

void CDlgNIDALARM::DestroyWindow() { delete window_.data(); }

bool CDlgNIDALARM::Create(QWidget* parent) {
  if (window_) return false;
  auto* w = new AlarmPopupWindow(parent);
  window_ = w;
  const QRect client = palomer::ui::DluRect(0, 0, kWidthDlu, kHeightDlu);
  w->setFixedSize(client.size());
  w->setWindowTitle(QStringLiteral("Palomer"));

  CpubSkin skin;
  const QString face = palomer::ui::HouseFontFace();
  for (const LabelPlace& place : kLabels) {
    auto* label = new CLabel(w);
    label->SetDlgCtrlID(place.id);
    label->setObjectName(QString::number(place.id));
    label->setGeometry(palomer::ui::DluRect(place.x, place.y, place.w, place.h));
    if (place.id == kTitleLabel)
      skin.ApplyLabelStyle(*label, QStringLiteral("Palomer"), face, kTitleBackground, kTitleText, true, kTitleSize);
    else
      skin.ApplyLabelStyle(*label, place.caption_key ? palomer::ui::UiText(QString::fromLatin1(place.caption_key)) : QString(),
                           face, kValueBackground, kValueText, true, kValueSize);
  }
  auto* close = new CButtonST(w);
  close->SetDlgCtrlID(kCloseButton);
  close->setObjectName(QString::number(kCloseButton));
  close->setGeometry(palomer::ui::DluRect(140, 0, 12, 11));
  close->SetFlat(true);
  const QImage bitmap = palomer::ui::LoadBitmapResource(kCloseBitmap);
  close->SetBitmaps(bitmap, Qt::black, bitmap, Qt::black);
  close->setFocusPolicy(Qt::NoFocus);
  QObject::connect(close, &QAbstractButton::clicked, w, [this] { OnClose(); });
  ApplyValue(kDeviceValue, device_);
  ApplyValue(kTypeValue, type_);
  ApplyValue(kTimeValue, time_);
  PlaceInCorner();
  w->hide();
  return true;
}

QWidget* CDlgNIDALARM::Control(int id) const {
  if (!window_) return nullptr;
  for (QWidget* child : window_->findChildren<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly))
    return child;
  return nullptr;
}

void CDlgNIDALARM::ApplyValue(int id, const QString& text) {
  if (auto* label = qobject_cast<CLabel*>(Control(id))) {
    CpubSkin().ApplyLabelStyle(*label, text, palomer::ui::HouseFontFace(), kValueBackground, kValueText, true,
                               kValueSize);
  }
}

void CDlgNIDALARM::SetDevice(const QString& text) {
  device_ = text;
  ApplyValue(kDeviceValue, text);
}

void CDlgNIDALARM::SetAlarmType(const QString& text) {
  type_ = text;
  ApplyValue(kTypeValue, text);
}

void CDlgNIDALARM::SetAlarmTime(const QString& text) {
  time_ = text;
  ApplyValue(kTimeValue, text);
}

void CDlgNIDALARM::PlaceInCorner() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize s = screen ? screen->geometry().size() : QSize(1024, 768);
  const QSize client = window_->size();
  const int caption = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
  window_->move(s.width() - client.width(), s.height() - client.height() - caption);
}

void CDlgNIDALARM::Show() {
  if (!window_) return;
  window_->show();
  window_->raise();
}

void CDlgNIDALARM::OnClose() {
  if (window_) window_->hide();
}
