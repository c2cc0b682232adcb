// CUserPage: what the camera and NVR users pages share. Eight accounts, one
// row of name, password and confirmation edits each (passwords in password
// echo mode, never shown in clear or logged), the account records as read,
// and who the session is: only the name "Admin", exactly, is the
// administrator. Another session finds its own account among users 1..7 and
// edits that row only; it never reads the administrator's account.
#pragma once

#include <array>

#include "config/ipc_nvr/user_record.h"
#include "config/page/ipc_config_page.h"

class QLineEdit;

namespace palomer::config {

class CUserPage : public CIpcConfigPage {
  Q_OBJECT

 public:
  struct Row {
    QLineEdit* name = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* confirm = nullptr;
  };

  using CIpcConfigPage::CIpcConfigPage;

  const Row& RowAt(int index) const { return rows_[static_cast<std::size_t>(index & 7)]; }
  const UserRecord& Record(int index) const { return records_[static_cast<std::size_t>(index & 7)]; }
  bool IsAdministrator() const { return administrator_; }

 protected:
  // Makes row `index`'s three edits at places in dialog units, disabled;
  // a limit of 0 sets none.
  void MakeRow(int index, const std::array<QRect, 3>& places, int name_limit, int password_limit);
  // Records zeroed and unread, rows emptied, nobody's session taken.
  void ResetAccounts();
  // Takes the session's login name and whether it is the administrator's;
  // forgets the own row and what was read.
  void TakeSessionName();
  // Reads account `index` into its record through a copy: the record
  // changes only when the device answered whole, and is then marked read.
  bool ReadAccount(int index);
  // Another session's refresh: reads users 1..7 until the account named as
  // the session, which becomes the own row (-1: none); a failed read is
  // passed over. False when a read failed.
  bool FindOwnAccount();
  // The record's name and its password in both password edits.
  void FillRow(int index);
  void ClearRow(int index);
  void EnableRow(int index, bool name, bool passwords);
  // The row's typed name and password into its record.
  void TakeRow(int index);
  // Writes the records of `indexes` (each with its size and index); all are
  // sent unless the connection fails. 0 when every write succeeded.
  int WriteAccounts(const std::vector<int>& indexes);
  UserRecord& RecordRef(int index) { return records_[static_cast<std::size_t>(index & 7)]; }

  std::array<UserRecord, UserRecord::kAccounts> records_{};
  std::array<Row, UserRecord::kAccounts> rows_{};
  QString session_name_;
  bool administrator_ = false;
  // The row another session edits (-1: none).
  int own_row_ = -1;
};

}  // namespace palomer::config
