// CDlgIpcUser: the users page of cameras. Eight accounts with name,
// password and confirmation; the session named "Admin" (exactly) edits the
// passwords of the administrator and every account of users 1..7, any other
// session only its own account's row. Save checks every row it would send
// first (a name repeated from a row above, a password that differs from its
// confirmation) and sends nothing when one fails; then it writes the
// administrator's account, then users 1..7 in order, and stops at the first
// write the camera refuses (rows written before it stay written).
#pragma once

#include "config/ipc_nvr/user_page.h"

class QPushButton;

namespace palomer::config {

class CDlgIpcUser : public CUserPage {
  Q_OBJECT

 public:
  explicit CDlgIpcUser(const PageContext& context, QWidget* parent = nullptr);

  int LoadParams() override;
  void ResetRecords() override;
  void Refresh();
  void Save();

  QPushButton* SaveButton() const { return save_; }

 private:
  // Checks row `index` as typed; false, with the message, when the save
  // must not send anything.
  bool CheckRow(int index);

  QPushButton* refresh_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace palomer::config
