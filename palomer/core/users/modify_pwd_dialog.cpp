#include "core/users/modify_pwd_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "test_probe/test_probe.h"
#include "core/users/password_rule.h"
#include "ui/message_box.h"
#include "ui/ui_texts.h"

using palomer::ui::UiText;

CDlgModifyPwd::CDlgModifyPwd(const palomer::UserStore& users, QWidget* parent) : QDialog(parent), users_(users) {
  setWindowTitle(UiText(QStringLiteral("IDS_MODIFYPWD")));
  auto* form = new QFormLayout;
  auto edit = [this](bool password) {
    auto* e = new QLineEdit(this);
    e->setMaxLength(127);
    if (password) e->setEchoMode(QLineEdit::Password);
    return e;
  };
  user_ = edit(false);
  old_ = edit(true);
  new_ = edit(true);
  repeat_ = edit(true);
  form->addRow(UiText(QStringLiteral("IDS_USERNAME")), user_);
  form->addRow(UiText(QStringLiteral("IDS_STROLDPASSWORD")), old_);
  form->addRow(UiText(QStringLiteral("IDS_STRNEWPASSWORD")), new_);
  form->addRow(UiText(QStringLiteral("IDS_CONFIRMPWD")), repeat_);
  ok_ = new QPushButton(UiText(QStringLiteral("IDS_OK")), this);
  ok_->setDefault(true);
  auto* cancel = new QPushButton(UiText(QStringLiteral("IDS_CANCEL")), this);
  connect(ok_, &QPushButton::clicked, this, &CDlgModifyPwd::OnConfirm);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
}

void CDlgModifyPwd::OnConfirm() {
  const QString title = QStringLiteral("Palomer");
  const std::string name = user_->text().toStdString(), old_pw = old_->text().toStdString();
  const std::string new_pw = new_->text().toStdString(), repeat = repeat_->text().toStdString();
  if (name.empty() || old_pw.empty() || new_pw.empty() || repeat.empty()) {
    palomer::ui::MessageBox(this, UiText(QStringLiteral("IDS_USERANDPWDNOTNULL")), title);
    return;
  }
  // The repetition and the length are checked first: a failed check then
  // never costs a hash.
  if (const char* refusal =
          palomer::NewPasswordRefusal(new_pw, repeat, "IDS_INPUTPARAMINVALID", "IDS_PASSWORD_TOO_SHORT")) {
    palomer::ui::MessageBox(this, UiText(QLatin1String(refusal)), title);
    return;
  }
  if (users_.ChangePassword(name, old_pw, new_pw) == palomer::UserStore::ChangeResult::kCheckFailed) {
    palomer::ui::MessageBox(this, UiText(QStringLiteral("IDS_INPUTPARAMINVALID")), title);
    return;
  }
  accept();
}
