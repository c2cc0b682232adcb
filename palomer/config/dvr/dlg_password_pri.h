// CDlgPasswordPri: the DVR page of the device's user accounts: the
// device's password switch, each user's local and remote rights and the
// channels each user may watch, a user's password change, and the user
// manager (CDlgUserManager) for adding and deleting users.
//
// The device replaces its whole account table with every change, so the
// page writes nothing until it read the table from this session (and, for
// the live-view rights, that record too); a failed read says so and leaves
// the write buttons disabled. The list entries carry their user's slot, so
// a device that leaves a free slot between users is addressed right. The
// table's passwords are never shown; the page compares the old password
// with the stored one (unscrambled when the session logged in scrambled),
// sends a new one in the form the session uses, and wipes the records when
// it goes. The administrator "Admin" keeps its rights; devices of model
// 0x01000207 with stream type 0x05019610 or 0x0501961A have no rights
// editing.
#pragma once

#include <array>

#include "config/dvr/dvr_user_table.h"
#include "config/page/dvr_config_page.h"

class CLabel;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace palomer::config {

class CDlgPasswordPri : public CDvrConfigPage {
  Q_OBJECT

 public:
  static constexpr int kIdSwitch = 311, kIdSaveSwitch = 226, kIdUsers = 603;
  static constexpr int kIdOldPassword = 305, kIdNewPassword = 336, kIdConfirm = 289, kIdModifyPassword = 228;
  static constexpr int kIdFirstLocal = 539, kIdFirstRemote = 604, kIdFirstChannel = 621;
  static constexpr int kIdPreviewSwitch = 312, kIdSetRights = 227, kIdRefresh = 225, kIdUserManager = 1402;
  static constexpr int kLocalRights = 9, kRemoteRights = 5;
  static constexpr int kLabelSize = 12;

  explicit CDlgPasswordPri(const PageContext& context, QWidget* parent = nullptr);
  ~CDlgPasswordPri() override;

  int LoadParams() override;
  void ResetRecords() override;
  // Reads the table and the live-view rights again and shows them; 0, or
  // -1 without a session.
  int Refresh();

  // The slot of the user the list shows, -1 for none.
  int SelectedSlot() const;

  QComboBox* SwitchList() const { return switch_; }
  QComboBox* UserList() const { return users_list_; }
  QComboBox* PreviewSwitchList() const { return preview_switch_; }
  QLineEdit* OldPasswordEdit() const { return old_password_; }
  QLineEdit* NewPasswordEdit() const { return new_password_; }
  QLineEdit* ConfirmEdit() const { return confirm_; }
  QCheckBox* LocalBox(int bit) const;
  QCheckBox* RemoteBox(int bit) const;
  QCheckBox* ChannelBox(int channel) const;
  QPushButton* SaveSwitchButton() const { return save_switch_; }
  QPushButton* SetRightsButton() const { return set_rights_; }
  QPushButton* ModifyPasswordButton() const { return modify_password_; }
  QPushButton* UserManagerButton() const { return manager_; }
  QPushButton* RefreshUsersButton() const { return refresh_; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  enum class Outcome { kDone, kRefused, kNotStored };

  void BuildControls();
  void FillUserList();
  void ShowUserRights(int slot);
  void ShowPreviewRights(int slot);
  void UpdateControls();
  void ClearPasswordEdits();

  void OnUserSelect();
  void OnSetRights();
  void OnModifyPassword();
  void OnSavePasswordSwitch();
  void OnPreviewSwitch();
  void OnUserManager();
  // Writes the live-view rights (when given), then the table, then makes the
  // device store its configuration; stops at the first refusal.
  Outcome SendTable(const dvr_users::Record& table, const dvr_users::PreviewTable* preview);
  // The message of a rights or password change; a refresh after success.
  void ReportChange(Outcome outcome);

  dvr_users::Record users_{};    // the device's user table as last read
  dvr_users::PreviewTable preview_{};  // the live-view rights as last read
  bool users_read_ = false, preview_read_ = false;
  bool switch_on_ = false;       // the password switch last shown (0 or 1)
  bool administrator_ = false;   // the shown user is the administrator
  bool rights_editable_ = true;  // the model has rights editing
  int channels_ = 0;             // channel boxes shown, 0..16
  bool filling_ = false;         // lists are being filled, not chosen

  QComboBox* switch_ = nullptr;
  QComboBox* users_list_ = nullptr;
  QComboBox* preview_switch_ = nullptr;
  QLineEdit* old_password_ = nullptr;
  QLineEdit* new_password_ = nullptr;
  QLineEdit* confirm_ = nullptr;
  std::array<QCheckBox*, kLocalRights> local_{};
  std::array<QCheckBox*, kRemoteRights> remote_{};
  std::array<QCheckBox*, dvr_users::kChannels> channel_boxes_{};
  CLabel* local_title_ = nullptr;
  CLabel* remote_title_ = nullptr;
  CLabel* preview_label_ = nullptr;   // beside the live-view switch
  CLabel* channels_label_ = nullptr;  // above the channel boxes
  QPushButton* save_switch_ = nullptr;
  QPushButton* modify_password_ = nullptr;
  QPushButton* set_rights_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* manager_ = nullptr;
};

}  // namespace palomer::config
