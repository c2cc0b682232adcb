// CDlgModifyPwd: anyone who knows a local user's password gives that user a
// new one, before logging in.
#pragma once

#include <QDialog>

#include "core/users/user_store.h"

class QLineEdit;
class QPushButton;

class CDlgModifyPwd : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgModifyPwd(const palomer::UserStore& users, QWidget* parent = nullptr);

  void OnConfirm();

  QLineEdit* UserEdit() const { return user_; }
  QLineEdit* OldEdit() const { return old_; }
  QLineEdit* NewEdit() const { return new_; }
  QLineEdit* RepeatEdit() const { return repeat_; }

 private:
  palomer::UserStore users_;
  QLineEdit* user_;
  QLineEdit* old_;
  QLineEdit* new_;
  QLineEdit* repeat_;
  QPushButton* ok_;
};
