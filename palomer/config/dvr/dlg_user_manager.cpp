/*
 * Lets the operator add a user to the device or delete ticked ones, working from a copy of the
 * device's user table. Refresh reads the table into users_ and sets read_; ShowTable derives the
 * boxes and the enabled state of the controls from both. Adding and deleting send a request, store
 * to flash if it was accepted, and call Refresh so the page shows what the device now holds.
 * Requests and table copies are wiped after use. The dialog hosts the panel and loads it on the
 * first show after SetSession.
 */
#include "config/dvr/dlg_user_manager.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>
#include <string>

#include "devices/dvr_session.h"
#include "ui/label.h"

namespace palomer::config {
namespace {

using dvr_users::Record;

// The device's result of a user-list read that it could not answer.
constexpr int kReadRefused = 1;

}  // namespace

CUserManagerPanel::CUserManagerPanel(const PageContext& context, QWidget* parent)
    : CDvrConfigPage(context, parent) {
  auto named = [](QWidget* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
  };
  auto label = [&](int id, const char* key, int x, int y, int w) {
    return named(AddLabel(key, QRect(x, y, w, 12), kLabelSize), id);
  };
  label(609, "IDS_STRADDUSER", 8, 8, 120);
  // Pointers to the members let one loop create, name and place the three edits, 18 apart at y 24,
  // 42 and 60; the add button follows at 78.
  const struct {
    int label_id, edit_id;
    const char* key;
    QLineEdit** edit;
  } edits[] = {{605, kIdName, "IDS_USERNAME", &name_},
               {606, kIdPassword, "IDS_PASSWORD", &password_},
               {607, kIdConfirm, "IDS_CONFIRM", &confirm_}};
  int y = 24;
  for (const auto& e : edits) {
    label(e.label_id, e.key, 8, y + 2, 60);
    if (e.edit_id == kIdName) {
      *e.edit = new QLineEdit(this);
      (*e.edit)->setMaxLength(static_cast<int>(dvr_users::kMaxNameBytes));
    } else {
      *e.edit = dvr_users::MakePasswordEdit(this);
    }
    named(*e.edit, e.edit_id)->setGeometry(Dlu(72, y, 80, 14));
    y += 18;
  }
  add_ = AddButton("IDS_STRADDUSER", QRect(72, y, 80, 14));
  named(add_, kIdAdd);

  label(608, "IDS_STRDELUSER", 170, 8, 120);
  for (int k = 0; k < kDeletable; ++k) {
    auto* box = new QCheckBox(this);
    named(box, kIdFirstUserBox + k)->setGeometry(Dlu(170, 24 + 14 * k, 110, 12));
    box->hide();
    boxes_[static_cast<std::size_t>(k)] = box;
  }
  delete_ = AddButton("IDS_STRDELUSER", QRect(170, 126, 60, 14));
  named(delete_, kIdDelete);
  refresh_ = AddButton("IDS_CHLREFRESH", QRect(234, 126, 60, 14));
  named(refresh_, kIdRefresh);
  SetSwallowKeys(true);

  connect(add_, &QPushButton::clicked, this, [this] { OnAddUser(); });
  connect(delete_, &QPushButton::clicked, this, [this] { OnDelUser(); });
  connect(refresh_, &QPushButton::clicked, this, [this] { Refresh(); });
  ShowTable();
}

CUserManagerPanel::~CUserManagerPanel() {
  ClearEdits();
  records::Wipe(users_);
}

QCheckBox* CUserManagerPanel::UserBox(int slot) const {
  return slot >= 1 && slot <= kDeletable ? boxes_[static_cast<std::size_t>(slot - 1)] : nullptr;
}

int CUserManagerPanel::LoadParams() { return Refresh(); }

void CUserManagerPanel::ResetRecords() {
  records::Wipe(users_);
  read_ = false;
  ClearEdits();
  ShowTable();
}

int CUserManagerPanel::Refresh() {
  if (!Session()) return -1;
  Record users{};
  const int result = ReadSeries({ReadRecord(&users)})[0];
  read_ = result == 0;
  // The old table goes even when the read failed: ShowTable then hides the boxes and disables add
  // and delete, and the result is still 0.
  records::Wipe(users_);
  if (read_) users_ = users;
  records::Wipe(users);
  ClearEdits();
  ShowTable();
  if (result == kReadRefused)
    MessageText(QStringLiteral("erro,get"));
  else if (!read_)
    Message("IDS_MSGREFRESHFAILED");
  return 0;
}

void CUserManagerPanel::ShowTable() {
  for (int slot = 1; slot <= kDeletable; ++slot) {
    QCheckBox* box = UserBox(slot);
    // Unticks hidden boxes as well. OnDelUser asks only whether a box is checked, so a tick left
    // on a hidden box would put that slot into the next delete request.
    box->setChecked(false);
    const auto& name = users_.names[static_cast<std::size_t>(slot)];
    const bool used = read_ && !name.Empty();
    if (used) box->setText(TextOf(name));
    box->setVisible(used);
  }
  const std::uint8_t on = users_.password_switch;
  // Values other than 0 and 1, or an unread table, leave the last known switch state in force.
  if (read_ && on <= 1) switch_on_ = on == 1;
  for (QWidget* w :
       {static_cast<QWidget*>(name_), static_cast<QWidget*>(password_), static_cast<QWidget*>(confirm_)})
    w->setEnabled(switch_on_);
  for (QCheckBox* b : boxes_) b->setEnabled(switch_on_);
  add_->setEnabled(switch_on_ && read_);
  delete_->setEnabled(switch_on_ && read_);
}

void CUserManagerPanel::ClearEdits() {
  for (QLineEdit* e : {name_, password_, confirm_}) dvr_users::ClearEdit(e);
}

void CUserManagerPanel::OnAddUser() {
  if (!Session() || !read_) return;
  if (dvr_users::UsedSlots(users_).size() == static_cast<std::size_t>(dvr_users::kSlots)) {
    Message("IDS_MSGUSERENOUGH");
    return;
  }
  const QString name = name_->text();
  const QString password = password_->text();
  if (name.isEmpty()) return;
  if (password != confirm_->text()) {
    Message("IDS_MSGNOMATCHING");
    return;
  }
  if (password.isEmpty()) {
    Message("IDS_MSGPSWEMPTY");
    return;
  }
  // The edit limits the name in characters, the check below in bytes: five characters of two bytes
  // each fit the edit but need 10 bytes, above the limit of 8.
  std::string name_bytes, password_bytes;
  if (!TextBytes(name, dvr_users::kMaxNameBytes, &name_bytes) || !dvr_users::IsDevicePassword(password) ||
      !PasswordBytes(password, dvr_users::kMaxPasswordDigits, &password_bytes)) {
    // explicit_bzero is not optimised away, as a memset on a buffer about to die could be.
    explicit_bzero(password_bytes.data(), password_bytes.size());
    Message("IDS_INVALIDPARA");
    return;
  }
  records::dvr::AddUser request{};
  request.name.Assign(name_bytes);
  request.password.Assign(password_bytes);
  explicit_bzero(password_bytes.data(), password_bytes.size());
  void* handle = Session()->GetLoginHandle();
  // The flash store only after a user was added (a result above 2).
  const std::vector<int> results =
      RunSeries({[&] { return records::dvr::AddUserTo(handle, request); },
                 [&] { return records::dvr::SaveFlash(handle); }},
                [](int added) { return added <= 2; });
  const int result = results[0], flash = results[1];
  // Wiped before the result is looked at, so the many returns below leave no password in the
  // request.
  records::Wipe(request);
  switch (result) {
    case 0:
      Message("IDS_MSGUSERENOUGH");
      return;
    case 1:
      Message("IDS_MSGUSEREXIST");
      return;
    case 2:
      Message("IDS_MSGPSWEMPTY");
      return;
    default:
      break;
  }
  if (result < 0) {  // the call failed; nothing was added
    Message("IDS_MSGSAVEFAILED");
    return;
  }
  // Set before the flash result is tested: the device has accepted the user even if the store
  // fails, and ChangedUsers must say so.
  changed_ = true;
  if (flash != 0) {
    Message("IDS_MSGSAVEFAILED");
    return;
  }
  Message("IDS_MSGSUCCESSFULLYADDED");
  Refresh();
}

void CUserManagerPanel::OnDelUser() {
  if (!Session() || !read_) return;
  // Bit n stands for slot n: ticking slots 1 and 3 gives 2 + 8 = 10. Bit 0 stays clear because the
  // loop starts at 1, so slot 0 is not asked for.
  std::uint32_t mask = 0;
  for (int slot = 1; slot <= kDeletable; ++slot)
    if (UserBox(slot)->isChecked()) mask |= 1u << slot;
  if (mask == 0) return;
  records::dvr::DelUser request{};
  request.table = users_;
  request.slot_mask = mask;
  void* handle = Session()->GetLoginHandle();
  // Here 0 means deleted and any other result skips the flash store, unlike the add, where success
  // is a value above 2.
  const std::vector<int> results = RunSeries({[&] { return records::dvr::DeleteUsers(handle, request); },
                                              [&] { return records::dvr::SaveFlash(handle); }},
                                             [](int deleted) { return deleted != 0; });
  const int result = results[0], flash = results[1];
  records::Wipe(request);
  if (result != 0) {
    Message("IDS_MSGDELERROR");
    return;
  }
  changed_ = true;
  if (flash != 0) {
    Message("IDS_MSGSAVEFAILED");
    return;
  }
  Message("IDS_MSGDELSUCCESS");
  Refresh();
}

CDlgUserManager::CDlgUserManager(const PageContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      panel_(new CUserManagerPanel(context, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(panel_);
  const QRect area = CConfigPage::Dlu(0, 0, 300, 150);
  setFixedSize(area.size());
  setWindowTitle(QString());
}

CDlgUserManager::~CDlgUserManager() = default;

void CDlgUserManager::SetSession(CDevice* session) {
  panel_->SetSession(session);
  loaded_ = false;
}

void CDlgUserManager::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (loaded_) return;
  // Set before loading, since Qt also sends show events when a minimised window comes back; those
  // must not read again and clear typed text.
  loaded_ = true;
  panel_->LoadParams();
}

void CDlgUserManager::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // QDialog would press its default button on Enter and close on Escape; accepting the event here
  // keeps both from reaching it.
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace palomer::config
