// CDlgUserManager: the modal dialog of the DVR users page that adds a user
// (name, password, confirmation) to the device and deletes any of the users
// of slots 1 to 7; the administrator in slot 0 is never offered. Its body is
// a DVR page (CUserManagerPanel) on the session the users page hands over.
//
// Nothing is sent until the user table was read in this dialog (a failed
// read says so, or "erro,get" for the device's result 1, and leaves add and
// delete disabled). Names take at most 8 bytes in the device's code page,
// passwords 1 to 6 digits, sent scrambled when the session logged in
// scrambled; an add request carries nothing but the name and the password.
// Add answers: 0 no free slot, 1 the name exists, 2 empty password, another
// positive value added; a negative one is a failure of the call. Enter and
// Escape stay in the dialog, which closes only through its close box.
#pragma once

#include <QDialog>
#include <array>

#include "config/dvr/dvr_user_table.h"
#include "config/page/dvr_config_page.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace palomer::config {

class CUserManagerPanel : public CDvrConfigPage {
  Q_OBJECT

 public:
  static constexpr int kIdName = 353, kIdPassword = 354, kIdConfirm = 355;
  static constexpr int kIdAdd = 227, kIdDelete = 226, kIdRefresh = 225, kIdFirstUserBox = 595;
  static constexpr int kLabelSize = 12;
  static constexpr int kDeletable = dvr_users::kSlots - 1;  // slots 1..7

  explicit CUserManagerPanel(const PageContext& context, QWidget* parent = nullptr);
  ~CUserManagerPanel() override;

  // Reads the table and shows it; 0, or -1 without a session.
  int LoadParams() override;
  void ResetRecords() override;
  int Refresh();

  // Whether an add or a delete was accepted since the dialog opened.
  bool ChangedUsers() const { return changed_; }

  QLineEdit* NameEdit() const { return name_; }
  QLineEdit* PasswordEdit() const { return password_; }
  QLineEdit* ConfirmEdit() const { return confirm_; }
  // The box of slot 1..7.
  QCheckBox* UserBox(int slot) const;
  QPushButton* AddUserButton() const { return add_; }
  QPushButton* DeleteUsersButton() const { return delete_; }
  QPushButton* RefreshUsersButton() const { return refresh_; }

 private:
  void ShowTable();
  void OnAddUser();
  void OnDelUser();
  void ClearEdits();

  dvr_users::Record users_{};
  bool read_ = false;
  bool changed_ = false;
  bool switch_on_ = true;  // the table's password switch as last shown (0 or 1)
  QLineEdit* name_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* confirm_ = nullptr;
  std::array<QCheckBox*, kDeletable> boxes_{};
  QPushButton* add_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* refresh_ = nullptr;
};

class CDlgUserManager : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgUserManager(const PageContext& context, QWidget* parent = nullptr);
  ~CDlgUserManager() override;

  // The session to work on; the table is read when the dialog shows.
  void SetSession(CDevice* session);
  bool ChangedUsers() const { return panel_->ChangedUsers(); }
  CUserManagerPanel* Panel() const { return panel_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CUserManagerPanel* panel_;
  bool loaded_ = false;
};

}  // namespace palomer::config
