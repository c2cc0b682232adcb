// CDlgIpcUser: the users page of cameras. Eight accounts with name,
// password and confirmation; the session named "Admin" (exactly) edits the
// passwords of the administrator and every account of users 1..7, any other
// session only its own account's row. Save writes the administrator's
// account first, then users 1..7 in order, and stops at the first check that
// fails or write the camera refuses; rows written before a stop stay written.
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

  QPushButton* RefreshButton() const { return refresh_; }
  QPushButton* SaveButton() const { return save_; }

 private:
  // Checks and writes row `index`; false when the save must stop.
  bool SaveRow(int index, const QString& prefix);

  QPushButton* refresh_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace palomer::config
