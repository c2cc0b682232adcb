// CDlgIpcUser: the users page of cameras. Eight accounts with name,
// password and confirmation; the session named "Admin" (exactly) edits the
// passwords of the administrator and every account of users 1..7, any other
// session only its own account's row. Passwords show as bullets and are
// never shown in clear or logged. Save writes the administrator's account
// first, then users 1..7 in order, and stops at the first check that fails or
// write the camera refuses; rows written before a stop stay written.
#pragma once

#include <array>

#include "config/ipc_nvr/user_record.h"
#include "config/page/ipc_config_page.h"

class QLineEdit;
class QPushButton;

namespace palomer::config {

class CDlgIpcUser : public CIpcConfigPage {
  Q_OBJECT

 public:
  struct Row {
    QLineEdit* name = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* confirm = nullptr;
  };

  explicit CDlgIpcUser(const PageContext& context, QWidget* parent = nullptr);

  int LoadParams() override;
  void ResetRecords() override;
  void Refresh();
  void Save();

  const Row& RowAt(int index) const { return rows_[static_cast<std::size_t>(index & 7)]; }
  QPushButton* RefreshButton() const { return refresh_; }
  QPushButton* SaveButton() const { return save_; }
  const UserRecord& Record(int index) const { return records_[static_cast<std::size_t>(index & 7)]; }

 private:
  void FillRow(int index);
  void EnableRow(int index, bool name, bool passwords);
  // Checks and writes row `index`; false when the save must stop.
  bool SaveRow(int index, const QString& prefix);

  std::array<UserRecord, UserRecord::kAccounts> records_{};
  std::array<Row, UserRecord::kAccounts> rows_{};
  // The row a session other than the administrator's edits (-1: none).
  int own_row_ = -1;
  bool administrator_ = false;
  QPushButton* refresh_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace palomer::config
