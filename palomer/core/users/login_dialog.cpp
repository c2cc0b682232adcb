#include "core/users/login_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include "base_services/data_folder.h"
#include "core/users/modify_pwd_dialog.h"
#include "test_probe/test_probe.h"
#include "ini/ini_profile.h"
#include "ui/label.h"
#include "ui/message_box.h"
#include "ui/pub_skin.h"
#include "ui/resource_images.h"
#include "ui/style_button.h"
#include "ui/ui_texts.h"

using palomer::ui::UiText;

namespace {

constexpr int kMaxField = 127;
const QString kTitle = QStringLiteral("Palomer");
const QColor kLabelBackground(188, 191, 195);

CLabel* MakeLabel(QWidget* parent, int id, const char* key, const QRect& at) {
  auto* label = new CLabel(parent);
  label->SetDlgCtrlID(id);
  CpubSkin().ApplyLabelStyle(*label, UiText(QString::fromLatin1(key)), palomer::ui::HouseFontFace(),
                             kLabelBackground, Qt::black, false, 12);
  label->setGeometry(at);
  return label;
}

StyleButton* MakeButton(QWidget* parent, int id, const char* key, const QRect& at) {
  auto* b = new StyleButton(parent);
  b->SetDlgCtrlID(id);
  b->LoadImage(502, palomer::ui::kPngType, 69, 81, 95, 1);
  b->SetTextColor(parent->palette().color(QPalette::ButtonText));
  const QString caption = UiText(QString::fromLatin1(key));
  // The caption fits the 72 x 20 picture: a long translation gets a smaller font.
  QFont f = b->font();
  for (int px = 12; px >= 9; --px) {
    f.setPixelSize(px);
    if (QFontMetrics(f).horizontalAdvance(caption) <= at.width() - 4) break;
  }
  b->setFont(f);
  b->setText(caption);
  b->setGeometry(at);
  return b;
}

QLineEdit* MakeEdit(QWidget* parent, const QRect& at, bool password) {
  auto* e = new QLineEdit(parent);
  e->setMaxLength(kMaxField);
  if (password) e->setEchoMode(QLineEdit::Password);
  e->setGeometry(at);
  return e;
}

}  // namespace

CDlgUserLogin::CDlgUserLogin(const palomer::UserStore& users, palomer::tagUSERINFO* user, std::string profile,
                             QWidget* parent)
    : QDialog(parent), users_(users), user_(user), profile_(std::move(profile)) {
  setWindowTitle(kTitle);
  setFixedSize(340, 210);
  background_ = palomer::ui::LoadBitmapResource(257);
  MakeLabel(this, 1455, "IDS_USERNAME", QRect(24, 62, 100, 22));
  MakeLabel(this, 1456, "IDS_STATSENDERPSD", QRect(24, 94, 100, 22));
  user_edit_ = MakeEdit(this, QRect(130, 62, 180, 22), false);
  password_edit_ = MakeEdit(this, QRect(130, 94, 180, 22), true);
  remember_ = new QCheckBox(this);
  remember_->setGeometry(130, 127, 18, 18);
  MakeLabel(this, 1472, "IDS_REMEMBERUSERNAME", QRect(150, 125, 170, 22));
  ok_ = MakeButton(this, 1, "IDS_OK", QRect(40, 176, 72, 20));
  cancel_ = MakeButton(this, 2, "IDS_CANCEL", QRect(134, 176, 72, 20));
  modify_ = MakeButton(this, 3, "IDS_MODIFYPWD", QRect(228, 176, 72, 20));
  connect(ok_, &QAbstractButton::clicked, this, &CDlgUserLogin::OnLogin);
  connect(cancel_, &QAbstractButton::clicked, this, &CDlgUserLogin::OnCancel);
  connect(modify_, &QAbstractButton::clicked, this, &CDlgUserLogin::OnModifyPassword);

  // The remembered user name; the box starts checked whatever was read.
  char last[kMaxField + 1] = {};
  platform::ini::GetPrivateProfileString("CMSSECTION", "LASTUSER", "", last, sizeof(last), profile_);
  user_edit_->setText(QString::fromUtf8(last));
  remember_->setChecked(true);
  (user_edit_->text().isEmpty() ? user_edit_ : password_edit_)->setFocus();
}

void CDlgUserLogin::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (background_.isNull())
    p.fillRect(rect(), kLabelBackground);
  else
    p.drawImage(rect(), background_);
  QFont f = font();
  f.setPixelSize(20);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::black);
  p.drawText(QRect(5, 10, width() - 10, 28), Qt::AlignLeft | Qt::AlignTop, UiText(QStringLiteral("IDS_USERLOGIN")));
}

void CDlgUserLogin::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape: event->accept(); return;  // only Cancel ends the program from here
    case Qt::Key_Return:
    case Qt::Key_Enter: OnLogin(); event->accept(); return;
    default: QDialog::keyPressEvent(event);
  }
}

void CDlgUserLogin::reject() {
  // Escape does nothing; closing the window cancels like the Cancel button.
}

void CDlgUserLogin::closeEvent(QCloseEvent* event) {
  event->accept();
  done(kIdCancel);
}

void CDlgUserLogin::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  QTimer::singleShot(0, this, [this] {
    palomer::ReportShown(QStringLiteral("login"), this,
                         {{"user", user_edit_}, {"password", password_edit_}, {"ok", ok_}, {"cancel", cancel_},
                          {"modify", modify_}});
  });
}

int CDlgUserLogin::CheckUser(const std::string& name, const std::string& password) {
  const auto found = users_.CheckUser(name, password);
  if (!found) return 0;
  *user_ = *found;
  return 1;
}

void CDlgUserLogin::OnLogin() {
  const std::string name = user_edit_->text().toStdString();
  const std::string password = password_edit_->text().toStdString();
  if (name.empty() || password.empty()) {
    palomer::ui::MessageBox(this, UiText(QStringLiteral("IDS_USERANDPWDNOTNULL")), kTitle);
    return;
  }
  if (!CheckUser(name, password)) {
    palomer::ui::MessageBox(this, UiText(QStringLiteral("IDS_INPUTPARAMINVALID")), kTitle);
    return;
  }
  palomer::MakeFolders(profile_, 0700);
  platform::ini::WritePrivateProfileString("CMSSECTION", "LASTUSER", remember_->isChecked() ? name.c_str() : "",
                                           profile_);
  done(kIdOk);
}

void CDlgUserLogin::OnModifyPassword() {
  CDlgModifyPwd dialog(users_, this);
  dialog.exec();
}

void CDlgUserLogin::OnCancel() { done(kIdCancel); }
