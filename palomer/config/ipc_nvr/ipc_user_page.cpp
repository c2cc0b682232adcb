#include "config/ipc_nvr/ipc_user_page.h"

#include <QLineEdit>
#include <QPushButton>
#include <iterator>

#include "devices/camera_session.h"
#include "ui/label.h"

namespace palomer::config {

CDlgIpcUser::CDlgIpcUser(const PageContext& context, QWidget* parent) : CIpcConfigPage(context, parent) {
  resize(Dlu(0, 0, 464, 419).size());
  AddLabel("IDS_TXTUSERNAME", QRect(110, 20, 90, 14));
  AddLabel("IDS_TXTUSERPSW", QRect(210, 20, 90, 14));
  AddLabel("IDS_TXTRESETPSW", QRect(310, 20, 90, 14));
  static const char* const kRowCaptions[] = {"IDS_TXTADMIN", "IDS_TXTUSER1", "IDS_TXTUSER2", "IDS_TXTUSER3",
                                             "IDS_TXTUSER4", "IDS_TXTUSER5", "IDS_TXTUSER6", "IDS_TXTUSER7"};
  static_assert(std::size(kRowCaptions) == UserRecord::kAccounts);
  for (int i = 0; i < UserRecord::kAccounts; ++i) {
    const int y = 42 + 22 * i;
    AddLabel(kRowCaptions[i], QRect(30, y + 2, 75, 14));
    Row& row = rows_[static_cast<std::size_t>(i)];
    QLineEdit** edits[] = {&row.name, &row.password, &row.confirm};
    for (int c = 0; c < 3; ++c) {
      auto* edit = new QLineEdit(this);
      edit->setGeometry(Dlu(110 + 100 * c, y, 90, 14));
      edit->setEnabled(false);
      if (c > 0) edit->setEchoMode(QLineEdit::Password);
      // Users 1..7: names of 8 characters, passwords of 6; the
      // administrator's texts are cut to their fields at save.
      if (i > 0) edit->setMaxLength(c == 0 ? 8 : 6);
      *edits[c] = edit;
    }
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
  for (UserRecord& r : records_) r.Clear();
  ClearRead();
  own_row_ = -1;
  administrator_ = false;
  for (int i = 0; i < UserRecord::kAccounts; ++i) {
    const Row& row = rows_[static_cast<std::size_t>(i)];
    for (QLineEdit* e : {row.name, row.password, row.confirm}) e->clear();
    EnableRow(i, false, false);
  }
}

void CDlgIpcUser::FillRow(int index) {
  const UserRecord& r = records_[static_cast<std::size_t>(index)];
  const Row& row = rows_[static_cast<std::size_t>(index)];
  row.name->setText(r.Name());
  row.password->setText(r.Password());
  row.confirm->setText(r.Password());
}

void CDlgIpcUser::EnableRow(int index, bool name, bool passwords) {
  const Row& row = rows_[static_cast<std::size_t>(index)];
  row.name->setEnabled(name);
  row.password->setEnabled(passwords);
  row.confirm->setEnabled(passwords);
}

void CDlgIpcUser::Refresh() {
  if (!HasSession()) return;
  const QString session_name = QString::fromStdString(Session()->GetUserName());
  administrator_ = session_name == QLatin1String(UserRecord::kAdministrator);
  own_row_ = -1;
  ClearRead();
  bool failed = false;
  auto read = [&](int index) {
    UserRecord& r = records_[static_cast<std::size_t>(index)];
    if (GetRecord(JW_NET_GET_USER_CFG, r.data(), UserRecord::kSize, NumberField::kWord, index) != 0) {
      failed = true;
      return false;
    }
    MarkRead(index);
    return true;
  };
  if (administrator_) {
    if (!read(0)) {
      Message("IDS_MSGREFRESHFAILED");
      return;
    }
    FillRow(0);
    EnableRow(0, false, true);
    for (int i = 1; i < UserRecord::kAccounts; ++i)
      if (read(i)) {
        FillRow(i);
        EnableRow(i, true, true);
      }
  } else {
    EnableRow(0, false, false);
    for (int i = 1; i < UserRecord::kAccounts; ++i) {
      if (!read(i) || records_[static_cast<std::size_t>(i)].Name() != session_name) continue;
      FillRow(i);
      EnableRow(i, true, true);
      own_row_ = i;
      break;
    }
  }
  if (failed) Message("IDS_MSGREFRESHFAILED");
}

bool CDlgIpcUser::SaveRow(int index, const QString& prefix) {
  const Row& row = rows_[static_cast<std::size_t>(index)];
  if (row.password->text() != row.confirm->text()) {
    MessageText(prefix + Text("IDS_MSGNOMATCHING"));
    return false;
  }
  UserRecord& r = records_[static_cast<std::size_t>(index)];
  r.SetName(row.name->text());
  r.SetPassword(row.password->text());
  if (SetRecord(JW_NET_SET_USER_CFG, r.data(), UserRecord::kSize, NumberField::kWord, index) != 0) {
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
    const QString name = rows_[static_cast<std::size_t>(i)].name->text();
    for (int earlier = 0; earlier < i && !name.isEmpty(); ++earlier)
      if (rows_[static_cast<std::size_t>(earlier)].name->text() == name) {
        Message("IDS_IPC_EXISTNAME");
        return;
      }
    if (!SaveRow(i, QStringLiteral("User%1").arg(i))) return;
  }
  Message("IDS_MSGSAVESUCCESS");
}

}  // namespace palomer::config
