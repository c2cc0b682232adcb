/*
 * Shows eight accounts as rows of edits and, for one picked user, fourteen rights as check boxes.
 * Refresh reads the records, fills the rows from them and the user list from the rows; picking a
 * user copies that record's rights into the boxes. A clicked right goes into the record at once,
 * while names and passwords stay in the edits until Save has CheckRows take them over. Nothing
 * reaches the device before every row to be sent has passed its checks.
 */
#include "config/ipc_nvr/dlg_user_nvr.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <iterator>

#include "ui/label.h"

namespace palomer::config {
namespace {

// The right boxes' captions: the nine local rights, then the five remote
// ones, in the order of the record's rights.
constexpr const char* kRightKeys[] = {
    "IDS_STRRECORD",       "IDS_PTZ",     "IDS_STRPLAYBACK",      "IDS_STRSETPARAMETER",
    "IDS_STRADVANCEDSET",  "IDS_STRMUTE", "IDS_STRPIP",           "IDS_STRAUTOSEQUENCE",
    "IDS_EZoom",           "IDS_PTZ",     "IDS_STRRECORDCAPTURE", "IDS_STRPLAYBACKDOWNLOAD",
    "IDS_STRSETPARAMETER", "IDS_STRMUTE",
};
// The captions are looked up by right number, so a right added without its caption must not build.
static_assert(std::size(kRightKeys) == CDlgUserNVR::kRights);
// RightOf picks the array and the index from these two constants alone; if they disagreed with the
// record's arrays, it would index past an end.
static_assert(CDlgUserNVR::kLocalRights == std::tuple_size_v<decltype(UserRecord::local_rights)> &&
              CDlgUserNVR::kRights - CDlgUserNVR::kLocalRights ==
                  std::tuple_size_v<decltype(UserRecord::remote_rights)>);

constexpr int kRowTop = 30, kRowStep = 18, kNameX = 100, kPasswordX = 192, kConfirmX = 284, kEditWidth = 85;
constexpr int kGroupTop = 182, kBoxLeft = 30, kBoxStep = 120;
// Passwords of every row take at most 8 characters.
constexpr int kPasswordLimit = 8;

}  // namespace

// The modulo keeps the index inside the two arrays whatever number comes in. Right 8 is
// local_rights[8], right 10 is remote_rights[10 - 9 = 1], and 14 wraps round to local right 0.
std::uint8_t& CDlgUserNVR::RightOf(UserRecord& r, int right) {
  const auto k = static_cast<std::size_t>(right) % kRights;
  const auto local = static_cast<std::size_t>(kLocalRights);
  return k < local ? r.local_rights[k] : r.remote_rights[k - local];
}

std::uint8_t CDlgUserNVR::RightOf(const UserRecord& r, int right) {
  const auto k = static_cast<std::size_t>(right) % kRights;
  const auto local = static_cast<std::size_t>(kLocalRights);
  return k < local ? r.local_rights[k] : r.remote_rights[k - local];
}

CDlgUserNVR::CDlgUserNVR(const PageContext& context, QWidget* parent) : CUserPage(context, parent) {
  resize(Dlu(0, 0, 464, 380).size());
  SetSwallowKeys(true);
  // The text of the key is replaced at once by the fixed heading "UserID" over the column of row
  // captions.
  AddLabel("IDS_TXTADMIN", QRect(14, 12, 84, 13))->SetText(QStringLiteral("UserID"));
  AddLabel("IDS_USERNAME", QRect(kNameX, 12, kEditWidth, 13));
  AddLabel("IDS_STATSENDERPSD", QRect(kPasswordX, 12, kEditWidth, 13));
  AddLabel("IDS_CONFIRMPWD", QRect(kConfirmX, 12, kEditWidth + 40, 13));
  static const char* const kRowCaptions[] = {"IDS_TXTADMIN", "IDS_TXTUSER1", "IDS_TXTUSER2", "IDS_TXTUSER3",
                                             "IDS_TXTUSER4", "IDS_TXTUSER5", "IDS_TXTUSER6", "IDS_TXTUSER7"};
  static_assert(std::size(kRowCaptions) == UserRecord::kAccounts);
  for (int i = 0; i < UserRecord::kAccounts; ++i) {
    const int y = kRowTop + kRowStep * i;
    AddLabel(kRowCaptions[i], QRect(14, y + 1, 84, 13));
    // Names are cut to their field at save.
    MakeRow(i, {QRect(kNameX, y, kEditWidth, 13), QRect(kPasswordX, y, kEditWidth, 13),
                QRect(kConfirmX, y, kEditWidth, 13)},
            0, kPasswordLimit);
  }

  // The group's caption in the house label style above its frame.
  auto* group = new QGroupBox(this);
  group->setGeometry(Dlu(14, kGroupTop + 6, 370, 146));
  AddLabel("IDS_USERAUTH", QRect(14, kGroupTop - 8, 150, 13));
  AddLabel("IDS_NOCHOOSEUSER", QRect(24, kGroupTop + 14, 70, 13));
  users_ = new QComboBox(this);
  users_->setGeometry(Dlu(100, kGroupTop + 12, 90, 14));
  list_ = AddButton("IDS_DISPLAY_GET", QRect(200, kGroupTop + 12, 60, 14));
  AddLabel("IDS_LOCALSETTING", QRect(24, kGroupTop + 34, 150, 13));
  AddLabel("IDS_USERAUTH_REMOTESETTINGS", QRect(24, kGroupTop + 96, 150, 13));
  for (int i = 0; i < kRights; ++i) {
    const bool local = i < kLocalRights;
    const int n = local ? i : i - kLocalRights;
    const int top = kGroupTop + (local ? 50 : 112);
    auto* box = new QCheckBox(Text(kRightKeys[i]), this);
    box->setGeometry(Dlu(kBoxLeft + kBoxStep * (n % 3), top + 14 * (n / 3), kBoxStep - 4, 12));
    box->setEnabled(false);
    rights_[static_cast<std::size_t>(i)] = box;
    // The clicked signal comes from the user and not from setChecked, so showing an account's
    // rights does not write them back into a record.
    connect(box, &QCheckBox::clicked, this, [this, i](bool on) { OnRightClicked(i, on); });
  }
  // The boxes and labels are children of the page, not of the group, so the frame is put behind
  // its siblings to keep it from covering them.
  group->lower();
  refresh_ = AddButton("IDS_DISPLAY_GET", QRect(250, 342, 60, 16));
  save_ = AddButton("IDS_DISPLAY_SAVE", QRect(324, 342, 60, 16));
  refresh_->setObjectName(QStringLiteral("refresh"));
  save_->setObjectName(QStringLiteral("save"));
  list_->setObjectName(QStringLiteral("list"));
  connect(refresh_, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(save_, &QPushButton::clicked, this, [this] { Save(); });
  connect(list_, &QPushButton::clicked, this, [this] { FillUserList(); });
  connect(users_, &QComboBox::activated, this, [this] { OnUserSelect(); });
  // As the template starts: the administrator's name fixed, the rest open.
  for (int i = 0; i < UserRecord::kAccounts; ++i) EnableRow(i, i > 0, true);
}

// Only a missing login handle fails the load. Failed reads are reported by Refresh's own message,
// and the result is still 0.
int CDlgUserNVR::LoadParams() {
  if (!TakeLoginHandle()) return -1;
  Refresh();
  return 0;
}

void CDlgUserNVR::ResetRecords() {
  ResetAccounts();
  users_->clear();
  for (QCheckBox* box : rights_) box->setChecked(false);
  EnableRightBoxes(false);
}

void CDlgUserNVR::EnableRightBoxes(bool on) {
  for (QCheckBox* box : rights_) box->setEnabled(on);
}

void CDlgUserNVR::Refresh() {
  if (!HasSession()) return;
  TakeSessionName();
  for (UserRecord& r : records_) r = {};
  bool all_read = true;
  if (administrator_) {
    // The read stands before all_read in the expression, so one failed account does not
    // short-circuit the reads of those after it.
    for (int i = 0; i < UserRecord::kAccounts; ++i) all_read = ReadAccount(i) && all_read;
    // Empty slots are made ready for a new account.
    for (int i = 1; i < UserRecord::kAccounts && IsRead(0); ++i)
      if (IsRead(i) && NameOf(Record(i)).isEmpty()) PresetFrom(RecordRef(i), Record(0));
  } else {
    all_read = FindOwnAccount();
  }
  for (int i = 0; i < UserRecord::kAccounts; ++i) {
    // The administrator sees the rows that were read and carry a name; another session sees just
    // the row found as its own. Other rows are cleared, so no text from an earlier refresh stays
    // behind.
    const bool shown = administrator_ ? IsRead(i) && !NameOf(Record(i)).isEmpty() : i == own_row_;
    if (shown)
      FillRow(i);
    else
      ClearRow(i);
  }
  FillUserList();
  // The session's own user is preselected by comparing the names shown in the rows. Without a
  // match the list stays unselected, as FillUserList left it.
  for (int entry = 0; entry < users_->count(); ++entry)
    if (RowAt(users_->itemData(entry).toInt()).name->text() == session_name_) {
      // Setting the index in code does not emit activated, so the rights have to be shown by a
      // direct call. That call may enable the boxes, which is why they are disabled again further
      // down.
      users_->setCurrentIndex(entry);
      OnUserSelect();
      break;
    }
  // The second argument opens the name edit, the third the password edits. Row 0 never gets an
  // editable name; in rows 1 to 7 names open for the administrator only, passwords also for the
  // session's own row.
  EnableRow(0, false, administrator_);
  for (int i = 1; i < UserRecord::kAccounts; ++i) EnableRow(i, administrator_, administrator_ || i == own_row_);
  // The rights take changes only after a user is picked.
  EnableRightBoxes(false);
  if (!all_read) Message("IDS_MSGREFRESHFAILED");
}

// Rows without a name are skipped, so entry and row numbers drift apart and each entry carries its
// row as item data. With only rows 0 and 2 named, entry 1 stands for row 2.
void CDlgUserNVR::FillUserList() {
  users_->clear();
  for (int i = 0; i < UserRecord::kAccounts; ++i) {
    const QString name = RowAt(i).name->text();
    if (!name.isEmpty()) users_->addItem(name, i);
  }
  users_->setCurrentIndex(-1);
  EnableRightBoxes(false);
}

int CDlgUserNVR::SelectedRow() const {
  const int entry = users_->currentIndex();
  // The mask holds the row within 0 to 7, the range of the eight accounts.
  return entry < 0 ? -1 : users_->itemData(entry).toInt() & 7;
}

void CDlgUserNVR::OnUserSelect() {
  const int row = SelectedRow();
  if (row < 0) return;
  for (int i = 0; i < kRights; ++i)
    rights_[static_cast<std::size_t>(i)]->setChecked(RightOf(Record(row), i) != 0);
  // The administrator's rights are fixed; another session sees its own.
  EnableRightBoxes(row != 0 && administrator_);
}

// Row 0 and sessions other than the administrator's are refused here as well, independently of
// whether the boxes are enabled. The change stays in memory until Save.
void CDlgUserNVR::OnRightClicked(int right, bool on) {
  const int row = SelectedRow();
  if (row <= 0 || !administrator_) return;
  RightOf(RecordRef(row), right) = on ? 1 : 0;
}

bool CDlgUserNVR::CheckRows(const std::vector<int>& indexes) {
  for (const int i : indexes) {
    // The typed text goes into the record before the checks, so names are judged as cut to their
    // field. A check that fails later sends nothing, but the record keeps what was taken. A row
    // without a name is a free slot and skips the password checks.
    TakeRow(i);
    if (NameOf(Record(i)).isEmpty()) continue;
    const QString password = RowAt(i).password->text(), confirm = RowAt(i).confirm->text();
    const QString prefix = i == 0 ? QStringLiteral("Administrator: ") : QStringLiteral("User%1: ").arg(i);
    // This message is for two empty edits. With one filled and one empty, the comparison below
    // rejects the row as a mismatch.
    if (password.isEmpty() && confirm.isEmpty()) {
      MessageText(prefix + Text("IDS_USERANDPWDNOTNULL"));
      return false;
    }
    if (password != confirm) {
      MessageText(prefix + Text("IDS_PWDNOTACCEPT"));
      return false;
    }
  }
  // Each pair is compared once, since b starts behind a, and a single row has no pair to compare.
  // The names come from the records, so two that differ only beyond the cut count as equal.
  for (std::size_t a = 0; a < indexes.size(); ++a) {
    const QString name = NameOf(Record(indexes[a]));
    for (std::size_t b = a + 1; b < indexes.size() && !name.isEmpty(); ++b)
      if (NameOf(Record(indexes[b])) == name) {
        // Both texts go in through one arg call, so a name that itself contains a place marker is
        // not substituted again.
        MessageText(QStringLiteral("[%1]: %2").arg(name, Text("IDS_MSGUSEREXIST")));
        return false;
      }
  }
  return true;
}

void CDlgUserNVR::Save() {
  if (!HasSession()) return;
  std::vector<int> rows;
  if (administrator_) {
    for (int i = 0; i < UserRecord::kAccounts; ++i) rows.push_back(i);
  } else if (own_row_ > 0) {
    // Another session sends its own account alone.
    rows.push_back(own_row_);
  } else {
    Message("IDS_GET_PARA_FAIL");
    return;
  }
  // Every row must pass this before CheckRows puts typed text into any record.
  for (const int i : rows)
    if (!CheckReadForSave(i)) return;
  if (!CheckRows(rows)) return;
  Message(WriteAccounts(rows) == 0 ? "IDS_MSGSAVESUCCESS" : "IDS_MSGSAVEFAILED");
}

}  // namespace palomer::config
