// CDlgUserNVR: the users page of NVRs. Eight accounts with name, password
// and confirmation, and for the account picked in the user list its local
// and remote rights as check boxes. The administrator's session ("Admin",
// exactly) reads all eight accounts, edits every row and the rights of users
// 1..7, and Save sends all eight records (an unused slot goes out empty),
// failing when any write failed. A slot that came back empty is made ready
// for a new account from the administrator's record. Any other session
// reads users 1..7 up to its own account, never the administrator's, edits
// its own password only, sees its rights without changing them, and Save
// sends its own record alone. Enter and Escape stop at the page.
#pragma once

#include <array>

#include "config/ipc_nvr/user_page.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace palomer::config {

class CDlgUserNVR : public CUserPage {
  Q_OBJECT

 public:
  static constexpr int kRights = 14;
  // The first nine rights are local, the rest remote.
  static constexpr int kLocalRights = 9;

  explicit CDlgUserNVR(const PageContext& context, QWidget* parent = nullptr);

  int LoadParams() override;
  void ResetRecords() override;
  void Refresh();
  void Save();
  // Refills the user list from the name edits as they stand, nothing
  // selected.
  void FillUserList();
  void EnableRightBoxes(bool on);

  // Right `right` (0 .. kRights - 1: the local rights, then the remote
  // ones) of an account (1: granted).
  static std::uint8_t& RightOf(UserRecord& r, int right);
  static std::uint8_t RightOf(const UserRecord& r, int right);
  QCheckBox* RightBox(int right) const { return rights_[static_cast<std::size_t>(right) % kRights]; }
  QComboBox* UserList() const { return users_; }
  QPushButton* RefreshButton() const { return refresh_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* ListButton() const { return list_; }

 private:
  void OnUserSelect();
  void OnRightClicked(int right, bool on);
  // The selected list entry's row, -1 without one.
  int SelectedRow() const;
  // Checks rows `indexes` before anything is sent; false, with the message,
  // at the first that fails.
  bool CheckRows(const std::vector<int>& indexes);

  std::array<QCheckBox*, kRights> rights_{};
  QComboBox* users_ = nullptr;
  QPushButton* list_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace palomer::config
