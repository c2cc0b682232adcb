#include "core/users/first_admin_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "base_services/ado_interface.h"
#include "test_probe/test_probe.h"
#include "core/users/password_rule.h"
#include "ui/message_box.h"
#include "ui/ui_texts.h"

using palomer::ui::UiText;

CDlgFirstAdmin::CDlgFirstAdmin(const palomer::UserStore& users, QWidget* parent) : QDialog(parent), users_(users) {
  setWindowTitle(QStringLiteral("Palomer"));
  auto* heading = new QLabel(UiText(QStringLiteral("IDS_TXTADMIN")) + QStringLiteral(": ") +
                                 QString::fromLatin1(palomer::kAdminUserName),
                             this);
  QFont f = heading->font();
  f.setBold(true);
  heading->setFont(f);
  password_ = new QLineEdit(this);
  repeat_ = new QLineEdit(this);
  for (QLineEdit* e : {password_, repeat_}) {
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(127);
  }
  auto* form = new QFormLayout;
  form->addRow(UiText(QStringLiteral("IDS_STATSUPERPASSWORD")), password_);
  form->addRow(UiText(QStringLiteral("IDS_CONFIRMPWD")), repeat_);
  ok_ = new QPushButton(UiText(QStringLiteral("IDS_OK")), this);
  ok_->setDefault(true);
  cancel_ = new QPushButton(UiText(QStringLiteral("IDS_CANCEL")), this);
  connect(ok_, &QPushButton::clicked, this, &CDlgFirstAdmin::OnConfirm);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addLayout(form);
  layout->addLayout(buttons);
  setMinimumWidth(360);
}

void CDlgFirstAdmin::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  QTimer::singleShot(0, this, [this] {
    palomer::ReportShown(QStringLiteral("firstadmin"), this,
                         {{"password", password_}, {"repeat", repeat_}, {"ok", ok_}, {"cancel", cancel_}});
  });
}

void CDlgFirstAdmin::OnConfirm() {
  const QString title = QStringLiteral("Palomer");
  const std::string pw = password_->text().toStdString(), again = repeat_->text().toStdString();
  if (pw.empty() || again.empty()) {
    palomer::ui::MessageBox(this, UiText(QStringLiteral("IDS_USERANDPWDNOTNULL")), title);
    return;
  }
  // The administrator's password guards every right: a short one is refused.
  if (const char* refusal =
          palomer::NewPasswordRefusal(pw, again, "IDS_MSGMATCHERRORADMIN", "IDS_ADMIN_PASSWORD_TOO_SHORT")) {
    palomer::ui::MessageBox(this, UiText(QLatin1String(refusal)), title);
    return;
  }
  if (!users_.SetFirstAdminPassword(pw)) {
    palomer::ui::MessageBox(this, UiText(QStringLiteral("IDS_MSGSAVEFAILED")), title);
    return;
  }
  accept();
}
