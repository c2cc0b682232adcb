/*
 * Edits eight camera accounts in rows of name, password and confirmation. Refresh reads accounts
 * into the records and fills and opens the rows that the session may edit; Save goes the other
 * way, checking the edits first and then taking over and writing one row at a time. Unlike the
 * load, which fails only without a login handle, reads and writes report their failures by
 * message.
 */
#include "config/ipc_nvr/ipc_user_page.h"

#include <QLineEdit>
#include <QPushButton>
#include <iterator>
#include <vector>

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
    // Rows are 22 units apart: row 7 starts at 42 + 154 = 196 and ends at 210, which leaves room
    // above the buttons at 230.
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

// All rows are closed here, and Refresh opens them again one by one as their accounts are read.
void CDlgIpcUser::ResetRecords() {
  ResetAccounts();
  for (int i = 0; i < UserRecord::kAccounts; ++i) EnableRow(i, false, false);
}

void CDlgIpcUser::Refresh() {
  if (!HasSession()) return;
  TakeSessionName();
  if (administrator_) {
    // The administrator's own account comes first, and without it none of the others is tried.
    if (!ReadAccount(0)) {
      Message("IDS_MSGREFRESHFAILED");
      return;
    }
    FillRow(0);
    EnableRow(0, false, true);
    bool failed = false;
    for (int i = 1; i < UserRecord::kAccounts; ++i) {
      // A failed account does not stop the loop. Its row is left with the text and state it had,
      // and one message after the loop covers all failures.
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
  // A session other than the administrator's gets row 0 closed whatever the search finds, and only
  // its own row opened.
  EnableRow(0, false, false);
  const bool all_read = FindOwnAccount();
  if (own_row_ > 0) {
    FillRow(own_row_);
    EnableRow(own_row_, true, true);
  }
  if (!all_read) Message("IDS_MSGREFRESHFAILED");
}

// The check works on the edits and changes no record. Each row looks only at those above it, so a
// name shared by rows 2 and 5 is reported when row 5 is checked.
bool CDlgIpcUser::CheckRow(int index) {
  const Row& row = RowAt(index);
  const QString name = row.name->text();
  // The administrator's save keeps each user's name apart from the rows
  // above it; empty names are free slots and pass.
  for (int earlier = 0; administrator_ && earlier < index && !name.isEmpty(); ++earlier)
    if (RowAt(earlier).name->text() == name) {
      Message("IDS_IPC_EXISTNAME");
      return false;
    }
  if (row.password->text() != row.confirm->text()) {
    const QString prefix = index == 0 ? QStringLiteral("Admin") : QStringLiteral("User%1").arg(index);
    MessageText(prefix + Text("IDS_MSGNOMATCHING"));
    return false;
  }
  return true;
}

void CDlgIpcUser::Save() {
  if (!HasSession()) return;
  std::vector<int> rows;
  if (administrator_) {
    for (int i = 0; i < UserRecord::kAccounts; ++i) rows.push_back(i);
  } else if (own_row_ >= 0) {
    // Another session writes only its own account.
    rows.push_back(own_row_);
  } else {
    Message("IDS_GET_PARA_FAIL");
    return;
  }
  // The whole table passes its checks before the first row is sent.
  for (const int i : rows)
    if (!CheckReadForSave(i)) return;
  for (const int i : rows)
    if (!CheckRow(i)) return;
  for (const int i : rows) {
    // A row's text enters its record only when its turn to be written comes. If the write of row 3
    // is refused, rows 0 to 2 are already on the camera and rows 4 to 7 are neither taken nor
    // sent.
    TakeRow(i);
    if (WriteAccounts({i}) != 0) {
      Message("IDS_MSGSAVEFAILED");
      return;
    }
  }
  Message("IDS_MSGSAVESUCCESS");
}

}  // namespace palomer::config
