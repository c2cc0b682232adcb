// CDlgUserMgr: the user management page of the local setup window. It
// lists the local users, adds users, changes a user's password and rights
// and deletes users, all in its own list; the table is rewritten from that
// list, in one transaction, when the page is destroyed (the window closes)
// with a list that differs from the one read; off the window's thread where
// the program has a database writer.
// Passwords are kept as salted hashes: a clicked row shows empty password
// boxes, and a modification with both boxes empty keeps the stored hash.
// The administrator's row ("Admin" in any letter case) cannot be modified
// or deleted.
#pragma once

#include <string>
#include <vector>

#include "core/local_setup/setup_page_base.h"
#include "core/users/user_store.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace palomer {

class LocalSetupHost;

class CDlgUserMgr : public SetupPageBase {
  Q_OBJECT

 public:
  enum Id {
    kTemplate = 250, kUserList = 1453, kNameEdit = 353, kPasswordEdit = 1411, kRepeatEdit = 1412, kTypeList = 1413,
    kAdd = 1470, kModify = 226, kDelete = 227, kSave = 228,
  };
  // The longest name or password, in bytes.
  static constexpr int kMaxFieldBytes = 127;
  // The ten rights boxes: control number and right bit.
  struct RightBox {
    int box, bit, label;
    const char* key;
  };
  static const RightBox kRightBoxes[10];

  CDlgUserMgr(OperatorContext& op, LocalSetupHost& host, QWidget* parent = nullptr);
  // Writes the users back (SaveUsers).
  ~CDlgUserMgr() override;

  int RightsFromChecks() const;
  void ChecksFromRights(int mask);
  // Whether a user of the page's list has `name`, ignoring letter case.
  bool UserExists(const QString& name) const;
  const std::vector<StoredUser>& Users() const { return users_; }

  void OnUserListClick();
  void OnAddUser();
  void OnModifyUser();
  void OnSaveUser();
  void OnDeleteUser();
  // Rewrites the table from the list; false (after "IDS_MSGSAVEFAILED")
  // when it could not, in which case the table keeps its rows. With the
  // host's database writer the rewrite is given to it (true), and its
  // failure is told when it comes.
  bool SaveUsers();

 private:
  enum class Mode { kView, kAdd, kModify };
  void LoadUsers();
  void FillUserList();
  void AddRow(const StoredUser& user);
  void EnableEditFields(bool on, bool name_too);
  int SelectedRow() const;
  QString TypeText(int type) const;
  static bool IsAdministrator(const std::string& name);
  void Show(const char* key);

  LocalSetupHost& host_;
  std::vector<StoredUser> users_;
  std::vector<StoredUser> read_;  // the list as read from the table
  Mode mode_ = Mode::kView;
  bool saved_ = false;
  QTreeWidget* list_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* repeat_ = nullptr;
  QComboBox* type_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* modify_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* save_ = nullptr;
  std::vector<QCheckBox*> boxes_;
};

}  // namespace palomer
