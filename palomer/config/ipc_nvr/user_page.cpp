/*
 * Keeps eight account records and their rows of edits, and moves text between the two.
 * TakeSessionName comes first: it settles whether the session is the administrator's and clears
 * own_row_, which FindOwnAccount sets only on a match. ReadAccount fills the records, FillRow
 * shows them, TakeRow takes typed text back and WriteAccounts sends the chosen records.
 */
#include "config/ipc_nvr/user_page.h"

#include <QLineEdit>

#include "devices/camera_session.h"

namespace palomer::config {

void CUserPage::MakeRow(int index, const std::array<QRect, 3>& places, int name_limit, int password_limit) {
  Row& row = rows_[static_cast<std::size_t>(index & 7)];
  QLineEdit** edits[] = {&row.name, &row.password, &row.confirm};
  for (std::size_t c = 0; c < 3; ++c) {
    auto* edit = new QLineEdit(this);
    edit->setGeometry(Dlu(places[c].x(), places[c].y(), places[c].width(), places[c].height()));
    edit->setEnabled(false);
    if (c > 0) edit->setEchoMode(QLineEdit::Password);
    const int limit = c == 0 ? name_limit : password_limit;
    if (limit > 0) edit->setMaxLength(limit);
    *edits[c] = edit;
  }
}

void CUserPage::ResetAccounts() {
  for (UserRecord& r : records_) r = {};
  ClearRead();
  own_row_ = -1;
  administrator_ = false;
  for (int i = 0; i < UserRecord::kAccounts; ++i) ClearRow(i);
}

void CUserPage::TakeSessionName() {
  session_name_ = HasSession() ? QString::fromStdString(Session()->GetUserName()) : QString();
  administrator_ = session_name_ == QLatin1String(kAdministratorName);
  own_row_ = -1;
  ClearRead();
}

bool CUserPage::ReadAccount(int index) {
  UserRecord copy = RecordRef(index);
  Batch calls;
  calls.Get(copy, index);
  const bool whole = Run(calls) == 0 && calls.ReplySize(0) >= UserRecord::kSize;
  if (whole) {
    RecordRef(index) = copy;
    MarkRead(index);
  }
  // The copy holds a password, so it is wiped on success and failure alike before it goes out of
  // scope.
  records::Wipe(copy);
  return whole;
}

bool CUserPage::FindOwnAccount() {
  bool all_read = true;
  for (int i = 1; i < UserRecord::kAccounts; ++i) {
    if (!ReadAccount(i)) {
      all_read = false;
      continue;
    }
    // The search ends at the first match, so later accounts are not read. An earlier failed read
    // still makes the result false, even when the own row is found.
    if (NameOf(Record(i)) == session_name_) {
      own_row_ = i;
      break;
    }
  }
  return all_read;
}

void CUserPage::FillRow(int index) {
  const UserRecord& r = Record(index);
  const Row& row = RowAt(index);
  row.name->setText(NameOf(r));
  row.password->setText(PasswordOf(r));
  row.confirm->setText(PasswordOf(r));
}

void CUserPage::ClearRow(int index) {
  const Row& row = RowAt(index);
  for (QLineEdit* e : {row.name, row.password, row.confirm}) e->clear();
}

void CUserPage::EnableRow(int index, bool name, bool passwords) {
  const Row& row = RowAt(index);
  row.name->setEnabled(name);
  row.password->setEnabled(passwords);
  row.confirm->setEnabled(passwords);
}

// The confirmation edit takes no part here; only the password edit reaches the record.
void CUserPage::TakeRow(int index) {
  UserRecord& r = RecordRef(index);
  SetName(r, RowAt(index).name->text());
  SetPassword(r, RowAt(index).password->text());
}

int CUserPage::WriteAccounts(const std::vector<int>& indexes) {
  Batch calls;
  for (const int i : indexes) calls.Set(RecordRef(i), i);
  return Run(calls);
}

}  // namespace palomer::config
