// CDlgFirstAdmin: on a new database the built-in administrator "Admin" has
// no password yet; the operator chooses one here, typed twice.
#pragma once

#include <QDialog>

#include "core/users/user_store.h"

class QLineEdit;
class QPushButton;

class CDlgFirstAdmin : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgFirstAdmin(const palomer::UserStore& users, QWidget* parent = nullptr);

  void OnConfirm();

  QLineEdit* PasswordEdit() const { return password_; }
  QLineEdit* RepeatEdit() const { return repeat_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  palomer::UserStore users_;
  QLineEdit* password_;
  QLineEdit* repeat_;
  QPushButton* ok_;
  QPushButton* cancel_;
};
