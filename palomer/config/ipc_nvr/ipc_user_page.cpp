#include "config/ipc_nvr/ipc_user_page.h"

#include <QLineEdit>
#include <QPushButton>
#include <iterator>

#include "ui/label.h"

namespace palomer::config {

CDlgIpcUser::CDlgIpcUser(const PageContext& context, QWidget* parent) : CUserPage(context, parent) {
  resize(Dlu(0, 0, 464, 419).size());
  AddLabel("IDS_TXTUSERNAME", QRect(110, 20, 90, 14));
  AddLabel("IDS_TXTUSERPSW", QRect(210, 20, 90, 14));
  AddLabel("IDS_TXTRESETPSW", QRect(310, 20, 120, 14));
  static const char* const kRowCaptions[] = {"IDS_TXTADMIN", "IDS_TXTUSER1", "IDS_TXTUSER2", "IDS_TXTUSER3",
                                             "IDS_TXTUSER4", "IDS_TXTUSER5", "IDS_TXTUSER6", "IDS_TXTUSER7"};
  static_assert(std::size(kRowCaptions) == UserRecord::kAccounts);
  for (int i = 0; i < UserRecord::kAccounts; ++i) {
    const int y = 42 + 22 * i;
    AddLabel(kRowCaptions[i], QRect(30, y + 2, 75, 14));
    // Users 1..7: names of 8 characters, passwords of 6; the
    // administrator's texts are cut to their fields at save.
    MakeRow(i, {QRect(110, y, 90, 14), QRect(210, y, 90, 14), QRect(310, y, 90, 14)}, i > 0 ? 8 : 0, i > 0 ? 6 : 0);
  }
  refresh_ = AddButton("IDS_USER_GET", QRect(250, 230, 70, 16));
  save_ = AddButton("IDS_USER_SAVE", QRect(330, 230, 70, 16));
  refresh_->setObjectName(QStringLiteral("refresh"));
  save_->setObjectName(QStringLiteral("save"));
  connect(refresh_, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(save_, &QPushButton::clicked, this, [this] { Save(); });
}

int CDlgIpcUser::LoadParams() {
  if (!TakeLoginHandle()) return -1;
  Refresh();
  return 0;
}

void CDlgIpcUser::ResetRecords() {
  ResetAccounts();
  for (int i = 0; i < UserRecord::kAccounts; ++i) EnableRow(i, false, false);
}

void CDlgIpcUser::Refresh() {
  if (!HasSession()) return;
  TakeSessionName();
  if (administrator_) {
    if (!ReadAccount(0)) {
      Message("IDS_MSGREFRESHFAILED");
      return;
    }
    FillRow(0);
    EnableRow(0, false, true);
    bool failed = false;
    for (int i = 1; i < UserRecord::kAccounts; ++i) {
      if (!ReadAccount(i)) {
        failed = true;
        continue;
      }
      FillRow(i);
      EnableRow(i, true, true);
    }
    if (failed) Message("IDS_MSGREFRESHFAILED");
    return;
  }
  EnableRow(0, false, false);
  const bool all_read = FindOwnAccount();
  if (own_row_ > 0) {
    FillRow(own_row_);
    EnableRow(own_row_, true, true);
  }
  if (!all_read) Message("IDS_MSGREFRESHFAILED");
}

bool CDlgIpcUser::SaveRow(int index, const QString& prefix) {
  const Row& row = RowAt(index);
  if (row.password->text() != row.confirm->text()) {
    MessageText(prefix + Text("IDS_MSGNOMATCHING"));
    return false;
  }
  TakeRow(index);
  if (WriteAccounts({index}) != 0) {
    Message("IDS_MSGSAVEFAILED");
    return false;
  }
  return true;
}

void CDlgIpcUser::Save() {
  if (!HasSession()) return;
  if (!administrator_) {
    // Another session writes only its own account.
    if (own_row_ < 0 || !CheckReadForSave(own_row_)) {
      if (own_row_ < 0) Message("IDS_GET_PARA_FAIL");
      return;
    }
    if (SaveRow(own_row_, QStringLiteral("User%1").arg(own_row_))) Message("IDS_MSGSAVESUCCESS");
    return;
  }
  for (int i = 0; i < UserRecord::kAccounts; ++i)
    if (!CheckReadForSave(i)) return;
  if (!SaveRow(0, QStringLiteral("Admin"))) return;
  for (int i = 1; i < UserRecord::kAccounts; ++i) {
    const QString name = RowAt(i).name->text();
    for (int earlier = 0; earlier < i && !name.isEmpty(); ++earlier)
      if (RowAt(earlier).name->text() == name) {
        Message("IDS_IPC_EXISTNAME");
        return;
      }
    if (!SaveRow(i, QStringLiteral("User%1").arg(i))) return;
  }
  Message("IDS_MSGSAVESUCCESS");
}

}  // namespace palomer::config
