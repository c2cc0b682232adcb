// CDlgUserLogin: the login dialog run before the main window. It checks the
// typed user name and password against the local users, fills the
// logged-in user's record, remembers the user name in the private profile
// when asked to, and opens the password change dialog.
#pragma once

#include <QDialog>
#include <string>

#include "core/users/user_store.h"

class CLabel;
class QCheckBox;
class QLineEdit;
class StyleButton;

class CDlgUserLogin : public QDialog {
  Q_OBJECT

 public:
  enum Result { kIdOk = 1, kIdCancel = 2 };

  // `user` receives the logged-in user; `profile` is the private profile file.
  CDlgUserLogin(const palomer::UserStore& users, palomer::tagUSERINFO* user, std::string profile,
                QWidget* parent = nullptr);

  // 1 and the record filled when the name and password match a local user.
  int CheckUser(const std::string& name, const std::string& password);

  void OnLogin();
  void OnModifyPassword();
  void OnCancel();

  QLineEdit* UserEdit() const { return user_edit_; }
  QLineEdit* PasswordEdit() const { return password_edit_; }
  QCheckBox* RememberBox() const { return remember_; }
  StyleButton* LoginButton() const { return ok_; }
  StyleButton* CancelButton() const { return cancel_; }
  StyleButton* ModifyButton() const { return modify_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  palomer::UserStore users_;
  palomer::tagUSERINFO* user_;
  std::string profile_;
  QImage background_;
  QLineEdit* user_edit_;
  QLineEdit* password_edit_;
  QCheckBox* remember_;
  StyleButton* ok_;
  StyleButton* cancel_;
  StyleButton* modify_;
};
