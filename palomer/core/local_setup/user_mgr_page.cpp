/*
 * Edits the user accounts in a list held in memory and writes the whole list to the database in
 * one go when the page is destroyed. The rows of the list widget and the entries of `users_` share
 * their index, so adding and deleting must change both together. `mode_` links the buttons: adding
 * or modifying opens the fields and sets it, saving acts according to it, and a click on a row or
 * a finished action returns it to viewing. The administrator's account can be looked at here but
 * neither modified nor deleted.
 */
#include "core/local_setup/user_mgr_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

#include "base_services/lang_texts.h"
#include "base_services/ado_interface.h"
#include "base_services/database_writer.h"
#include "core/local_setup/local_setup_host.h"
#include "core/local_setup/text_fill.h"
#include "core/users/operator_context.h"
#include "core/users/password_rule.h"
#include "ui/label.h"
#include "ui/message_box.h"

namespace palomer {
namespace {
const QString kCaption = QStringLiteral("Palomer");
// Every bit of the rights table (together 0x3FF) except 0x100, the user management right, so a new
// user gets that one only when it is ticked.
constexpr int kDefaultNewRights = 0x2FF;
}  // namespace

// Each row holds the check box number, the right's bit, the label number and the text key. The
// order is that of the display and of `boxes_`, so box i belongs to row i; the bits are what is
// stored with the user and must not be renumbered.
const CDlgUserMgr::RightBox CDlgUserMgr::kRightBoxes[10] = {
    {1442, 0x1, 1460, "IDS_USERAUTH_PREVIEW"},         {1443, 0x2, 1475, "IDS_USERAUTH_LOCALPLAYBACK"},
    {1444, 0x4, 1476, "IDS_USERAUTH_REMOTEPLAYBACK"},  {1446, 0x8, 1477, "IDS_USERAUTH_EMAP"},
    {1445, 0x10, 1478, "IDS_USERAUTH_VIEWLOG"},        {1447, 0x20, 1465, "IDS_USERAUTH_DEVICEMANAGE"},
    {1448, 0x40, 1479, "IDS_USERAUTH_SAVEPATH"},       {1449, 0x80, 1480, "IDS_USERAUTH_RECORDSCHEDULE"},
    {1451, 0x100, 1481, "IDS_USERAUTH_USERMANAGE"},    {1450, 0x200, 1482, "IDS_USERAUTH_REMOTESETTINGS"},
};

CDlgUserMgr::CDlgUserMgr(OperatorContext& op, LocalSetupHost& host, QWidget* parent)
    : SetupPageBase(op, parent), host_(host) {
  AddKeyLabel(1474, "IDS_USERLIST", QRect(20, 10, 200, 22));
  list_ = new QTreeWidget(this);
  Number(list_, kUserList);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setHeaderLabels({Text("IDS_USERNAME"), Text("IDS_TYPE"), Text("IDS_STATSENDERPSD")});
  for (int c = 0; c < 3; ++c) list_->setColumnWidth(c, 120);
  list_->setGeometry(20, 36, 370, 420);
  connect(list_, &QTreeWidget::itemClicked, this, [this] { OnUserListClick(); });

  // The right half: labels as wide as their texts ask (within bounds), the
  // boxes beside them; the rights in two columns where their labels fit,
  // else in one.
  constexpr int kLeft = 410, kRight = 780;
  AddKeyLabel(1473, "IDS_CURRENTUSER", QRect(kLeft, 10, kRight - kLeft, 22));
  // The bounds keep the boxes usable: a label width of 120 puts them at 540 with 240 pixels, a
  // width of 200 at 620 with 160.
  const int label_w = std::clamp(
      LabelWidthFor({"IDS_USERNAME", "IDS_STATSENDERPSD", "IDS_CONFIRMPWD", "IDS_TYPE"}), 120, 200);
  const int box_x = kLeft + label_w + 10, box_w = kRight - box_x;
  auto field = [&](int label_id, const char* key, int id, int y, bool password) {
    AddKeyLabel(label_id, key, QRect(kLeft, y, label_w, 22));
    auto* e = new QLineEdit(this);
    Number(e, id);
    if (password) e->setEchoMode(QLineEdit::Password);
    e->setGeometry(box_x, y, box_w, 22);
    return e;
  };
  name_ = field(1455, "IDS_USERNAME", kNameEdit, 40, false);
  password_ = field(1456, "IDS_STATSENDERPSD", kPasswordEdit, 70, true);
  repeat_ = field(1457, "IDS_CONFIRMPWD", kRepeatEdit, 100, true);
  AddKeyLabel(1458, "IDS_TYPE", QRect(kLeft, 130, label_w, 22));
  type_ = new QComboBox(this);
  Number(type_, kTypeList);
  type_->addItems({Text("IDS_TYPE_ADMIN"), Text("IDS_TYPE_NORMALUSER")});
  // The index is also the stored type, 0 for the administrator type and 1 for a normal user. The
  // list is disabled, so only code changes it.
  type_->setCurrentIndex(1);
  type_->setEnabled(false);
  type_->setGeometry(box_x, 130, box_w, 22);

  AddKeyLabel(1459, "IDS_USERAUTH", QRect(kLeft, 164, kRight - kLeft, 22));
  constexpr int kBoxRoom = 22, kColumnGap = 5;
  int rights_w = 0;
  for (const RightBox& r : kRightBoxes) rights_w = std::max(rights_w, LabelWidthFor({r.key}));
  // Half of the 370 pixels, less 22 for the box and 5 for the gap, leaves 158 for a label. One
  // right with a longer text moves all ten into a single column with lower rows.
  const int two_column_w = (kRight - kLeft) / 2 - kBoxRoom - kColumnGap;
  const int columns = rights_w <= two_column_w ? 2 : 1;
  const int row_h = columns == 2 ? 28 : 24;
  const int rights_label_w = columns == 2 ? two_column_w : kRight - kLeft - kBoxRoom;
  for (int i = 0; i < 10; ++i) {
    const RightBox& r = kRightBoxes[i];
    // In two columns the rights run across and then down: i = 3 lands at x = 410 + 185 = 595 and y
    // = 192 + 28 = 220.
    const int x = kLeft + (i % columns) * ((kRight - kLeft) / 2), y = 192 + (i / columns) * row_h;
    auto* box = new QCheckBox(this);
    Number(box, r.box);
    box->setGeometry(x, y + 2, 18, 18);
    AddKeyLabel(r.label, r.key, QRect(x + kBoxRoom, y, rights_label_w, 22));
    boxes_.push_back(box);
  }
  // Below the last right: 192 + 5 * 28 + 8 = 340 with two columns, 192 + 10 * 24 + 8 = 440 with
  // one.
  const int buttons_y = 192 + (10 / columns) * row_h + 8;
  add_ = AddButton(kAdd, "IDS_ADDUSER", QRect(kLeft, buttons_y, 85, 26));
  modify_ = AddButton(kModify, "IDS_MODIFYUSER", QRect(kLeft + 90, buttons_y, 85, 26));
  delete_ = AddButton(kDelete, "IDS_DELUSER", QRect(kLeft + 180, buttons_y, 85, 26));
  save_ = AddButton(kSave, "IDS_BTNSAVE", QRect(kLeft + 270, buttons_y, 85, 26));
  connect(add_, &QPushButton::clicked, this, &CDlgUserMgr::OnAddUser);
  connect(modify_, &QPushButton::clicked, this, &CDlgUserMgr::OnModifyUser);
  connect(delete_, &QPushButton::clicked, this, &CDlgUserMgr::OnDeleteUser);
  connect(save_, &QPushButton::clicked, this, &CDlgUserMgr::OnSaveUser);

  EnableEditFields(false, true);
  save_->setEnabled(false);
  LoadUsers();
  FillUserList();
}

// The edits made on the page reach the database here, unless SaveUsers has already run.
CDlgUserMgr::~CDlgUserMgr() {
  // A list left as it was read is not written again.
  if (!saved_ && users_ != read_) SaveUsers();
}

// Joins the bits of the ticked boxes: the first and third alone give 0x1 | 0x4 = 0x5.
int CDlgUserMgr::RightsFromChecks() const {
  int mask = 0;
  for (std::size_t i = 0; i < boxes_.size(); ++i)
    if (boxes_[i]->isChecked()) mask |= kRightBoxes[i].bit;
  return mask;
}

void CDlgUserMgr::ChecksFromRights(int mask) {
  for (std::size_t i = 0; i < boxes_.size(); ++i) boxes_[i]->setChecked((mask & kRightBoxes[i].bit) != 0);
}

// Upper and lower case count as the same, so "Bob" cannot be added beside "bob".
bool CDlgUserMgr::UserExists(const QString& name) const {
  for (const StoredUser& u : users_)
    if (QString::fromStdString(u.name).compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

bool CDlgUserMgr::IsAdministrator(const std::string& name) {
  return QString::fromStdString(name).compare(QLatin1String(kAdminUserName), Qt::CaseInsensitive) == 0;
}

void CDlgUserMgr::LoadUsers() {
  users_.clear();
  if (auto all = UserStore(host_.Database()).LoadAll()) users_ = std::move(*all);
  // The copy the destructor compares with. After a failed read both lists are empty and equal, so
  // a page left untouched does not write an empty user table.
  read_ = users_;
}

QString CDlgUserMgr::TypeText(int type) const { return Text(type == 0 ? "IDS_TYPE_ADMIN" : "IDS_TYPE_NORMALUSER"); }

void CDlgUserMgr::AddRow(const StoredUser& user) {
  // The list widget owns the new row and appends it, which keeps rows in the order of `users_`.
  // The stars are a fixed text and tell nothing about the password's length.
  new QTreeWidgetItem(list_, {QString::fromStdString(user.name), TypeText(user.type), QStringLiteral("******")});
}

void CDlgUserMgr::FillUserList() {
  list_->clear();
  for (const StoredUser& u : users_) AddRow(u);
}

// `name_too` matters only when switching on: modifying a user opens everything except the name.
void CDlgUserMgr::EnableEditFields(bool on, bool name_too) {
  name_->setEnabled(on && name_too);
  password_->setEnabled(on);
  repeat_->setEnabled(on);
  for (QCheckBox* b : boxes_) b->setEnabled(on);
}

int CDlgUserMgr::SelectedRow() const {
  QTreeWidgetItem* item = list_->currentItem();
  // Qt can keep a current item that is no longer selected; that counts as no choice.
  if (!item || !item->isSelected()) return -1;
  const int row = list_->indexOfTopLevelItem(item);
  // Checked against `users_` because callers use the row as an index into it without a further
  // check.
  return row >= 0 && row < static_cast<int>(users_.size()) ? row : -1;
}

void CDlgUserMgr::Show(const char* key) { ui::MessageBox(this, Text(key), kCaption); }

void CDlgUserMgr::OnUserListClick() {
  const int row = SelectedRow();
  if (row < 0) return;
  const StoredUser& u = users_[static_cast<std::size_t>(row)];
  name_->setText(QString::fromStdString(u.name));
  // Only a hash is stored, so there is no password to show; the boxes are emptied instead.
  password_->clear();
  repeat_->clear();
  type_->setCurrentIndex(u.type == 0 ? 0 : 1);
  ChecksFromRights(u.auth);
  const bool protected_row = IsAdministrator(u.name);
  add_->setEnabled(true);
  modify_->setEnabled(!protected_row);
  delete_->setEnabled(!protected_row);
  // A click on a row gives up an add or modify in progress: the fields close, saving is disabled
  // and the mode goes back to viewing.
  save_->setEnabled(false);
  EnableEditFields(false, true);
  mode_ = Mode::kView;
}

void CDlgUserMgr::OnAddUser() {
  EnableEditFields(true, true);
  name_->clear();
  password_->clear();
  repeat_->clear();
  type_->setCurrentIndex(1);
  ChecksFromRights(kDefaultNewRights);
  add_->setEnabled(false);
  modify_->setEnabled(false);
  save_->setEnabled(true);
  mode_ = Mode::kAdd;
}

void CDlgUserMgr::OnModifyUser() {
  const int row = SelectedRow();
  if (row < 0) {
    Show("IDS_NOCHOOSEUSER");
    return;
  }
  // OnUserListClick disables the button for this account already; the check here holds however the
  // method is called.
  if (IsAdministrator(users_[static_cast<std::size_t>(row)].name)) return;
  EnableEditFields(true, false);
  add_->setEnabled(false);
  modify_->setEnabled(false);
  save_->setEnabled(true);
  mode_ = Mode::kModify;
}

void CDlgUserMgr::OnSaveUser() {
  if (mode_ == Mode::kView) return;
  const QString name = name_->text();
  const QString password = password_->text();
  // When modifying, leaving both password boxes empty means the old password stays. Filling only
  // the repeat box does not count as that and is refused below as an empty password.
  const bool keep_password = mode_ == Mode::kModify && password.isEmpty() && repeat_->text().isEmpty();
  if (name.isEmpty() || (password.isEmpty() && !keep_password)) {
    Show("IDS_USERANDPWDNOTNULL");
    return;
  }
  // Every user's password follows the administrator's rule.
  if (const char* refusal = NewPasswordRefusal(password.toStdString(), repeat_->text().toStdString(),
                                               "IDS_PWDNOTACCEPT", "IDS_PASSWORD_TOO_SHORT");
      refusal && !keep_password) {
    // Reached only for a password that is to be stored: with the old one kept, the rule's answer
    // about the empty boxes is ignored.
    Show(refusal);
    return;
  }
  // Counted in UTF-8 bytes, so a name with accented letters reaches the limit with fewer
  // characters.
  if (name.toUtf8().size() > kMaxFieldBytes || password.toUtf8().size() > kMaxFieldBytes) {
    Show("IDS_MSGUSERFIELDTOOLONG");
    return;
  }
  const UserStore store(host_.Database());
  const bool adding = mode_ == Mode::kAdd;
  if (adding) {
    // Names must be unique regardless of case, and the check comes before anything is added.
    if (UserExists(name)) {
      ui::MessageBox(this, FillFirstPlaceholder(Text("IDS_USERHAVEEXIST"), name), kCaption);
      return;
    }
    StoredUser u;
    u.name = name.toStdString();
    u.password_hash = store.Hash(password.toStdString());
    u.auth = RightsFromChecks();
    u.type = type_->currentIndex();
    users_.push_back(u);
    // Row and entry are appended together, so the new row's index is that of the new entry.
    AddRow(u);
  } else {
    // OnModifyUser keeps no row, so the one to change is the row selected now.
    const int row = SelectedRow();
    if (row < 0) {
      Show("IDS_NOCHOOSEUSER");
      return;
    }
    StoredUser& u = users_[static_cast<std::size_t>(row)];
    if (IsAdministrator(u.name)) return;
    if (!keep_password) u.password_hash = store.Hash(password.toStdString());
    u.auth = RightsFromChecks();
    u.type = type_->currentIndex();
    // Only the type column is rewritten: the name cannot be modified and the password column is a
    // fixed text.
    list_->topLevelItem(row)->setText(1, TypeText(u.type));
  }
  password_->clear();
  repeat_->clear();
  add_->setEnabled(true);
  modify_->setEnabled(true);
  save_->setEnabled(false);
  EnableEditFields(false, true);
  // From here a further save does nothing until adding or modifying is chosen again.
  mode_ = Mode::kView;
  Show(adding ? "IDS_ADDSUCCESS" : "IDS_MODIFYSUCCESS");
}

void CDlgUserMgr::OnDeleteUser() {
  const int row = SelectedRow();
  if (row < 0) {
    Show("IDS_NOCHOOSEUSER");
    return;
  }
  const StoredUser& u = users_[static_cast<std::size_t>(row)];
  if (IsAdministrator(u.name)) return;
  // Built while `u` is valid; the reference points into `users_` and must not be used after the
  // erase below.
  const QString prompt = FillFirstPlaceholder(Text("IDS_PROMPTDELETEUSER"), QString::fromStdString(u.name));
  if (ui::MessageBox(this, prompt, kCaption, ui::kMbOkCancel, ui::kIconQuestion) != ui::kIdOk) return;
  users_.erase(users_.begin() + row);
  // Taking the item out of the list hands over its ownership, so it is deleted here. The same row
  // leaves both lists, which keeps their indexes equal.
  delete list_->takeTopLevelItem(row);
  EnableEditFields(false, true);
  add_->setEnabled(true);
  modify_->setEnabled(true);
  save_->setEnabled(false);
  // The deleted user's row is gone, so deleting again waits for a click on another row.
  delete_->setEnabled(false);
  mode_ = Mode::kView;
  Show("IDS_DELSUCCESS");
}

bool CDlgUserMgr::SaveUsers() {
  // Set before the outcome is known, so the destructor does not start a second write, not even
  // after a failed one.
  saved_ = true;
  // Written and flushed off the window's thread; a failure is told when it
  // comes, also once the page is gone.
  if (DatabaseWriter* writer = host_.DatabaseWrites()) {
    // The task gets its own copy of the users, and the report holds only the message text, because
    // this may be called from the destructor and the page be gone before either runs.
    writer->Post([users = users_](CADOInterface& db, std::string*) { return UserStore(&db).ReplaceAll(users); },
                 [failed = Text("IDS_MSGSAVEFAILED")](bool saved, const std::string&) {
                   if (!saved) ui::MessageBox(nullptr, failed, kCaption);
                 },
                 FillFormat(Text("IDS_WHATUSERS").toStdString(), {static_cast<long long>(users_.size())}),
                 "the user table");
    // Means the write was queued, not that it succeeded.
    return true;
  }
  // Without a writer the table is replaced directly on this thread, and the result is then the
  // real outcome. With no database either, it returns false without a message.
  CADOInterface* db = host_.Database();
  if (!db) return false;
  if (UserStore(db).ReplaceAll(users_)) return true;
  ui::MessageBox(nullptr, Text("IDS_MSGSAVEFAILED"), kCaption);
  return false;
}

}  // namespace palomer
