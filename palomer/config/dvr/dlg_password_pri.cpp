/*
 * Keeps a copy of the device's user table and of its live-view rights, shows one user at a time
 * and turns each edit into a write to the device. Refresh reads both records, FillUserList shows
 * them, and the selected user's slot then drives ShowUserRights, ShowPreviewRights and
 * UpdateControls. The handlers never alter the page's copies: each changes a temporary copy, sends
 * it and wipes it, so a refused change leaves users_ and preview_ as last read. New values enter
 * the copies through Refresh alone, and the flags users_read_ and preview_read_ decide what may be
 * written.
 */
#include "config/dvr/dlg_password_pri.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cstring>
#include <string>

#include "config/dvr/dlg_user_manager.h"
#include "devices/dvr_session.h"
#include "ui/caption_fit.h"
#include "ui/label.h"

namespace palomer::config {
namespace {

using dvr_users::PreviewTable;
using dvr_users::Record;

// Devices without rights editing.
bool HasNoRightsEditing(const CDevice& d) {
  // The model code alone does not decide: a 0x01000207 device with another stream type keeps its
  // rights editing.
  const std::uint32_t stream = d.GetStreamTypeCode();
  return d.GetModelCode() == 0x01000207 && (stream == 0x05019610 || stream == 0x0501961A);
}

// The position of a key is the bit number in local_rights, so the order must not change:
// IDS_STRPLAYBACK at index 2 is the bit of value 4.
const char* const kLocalKeys[CDlgPasswordPri::kLocalRights] = {
    "IDS_STRPTZCONTROL", "IDS_STRMANUALREC", "IDS_STRPLAYBACK", "IDS_STRSETPARAMETER", "IDS_STRAUTOSEQUENCE",
    "IDS_STREZOOM",      "IDS_STRMUTE",      "IDS_STRPIP",      "IDS_STRADVANCEDSET"};
// Remote bits are numbered apart from the local ones: IDS_STRMUTE is bit 4 here but bit 6 in the
// local table.
const char* const kRemoteKeys[CDlgPasswordPri::kRemoteRights] = {"IDS_STRPTZCONTROL", "IDS_STRRECORDCAPTURE",
                                                                 "IDS_STRPLAYBACKDOWNLOAD",
                                                                 "IDS_STRSETPARAMETER", "IDS_STRMUTE"};

}  // namespace

CDlgPasswordPri::CDlgPasswordPri(const PageContext& context, QWidget* parent)
    : CDvrConfigPage(context, parent) {
  BuildControls();
  SetSwallowKeys(true);
  // Nothing has been read yet, so this first call leaves the write buttons disabled and the
  // live-view controls hidden.
  UpdateControls();
}

// The edits can still be cleared here, because Qt deletes child widgets only later, in the base
// class destructor. Both records are wiped since the user table holds the passwords.
CDlgPasswordPri::~CDlgPasswordPri() {
  ClearPasswordEdits();
  records::Wipe(users_);
  records::Wipe(preview_);
}

// The signals are connected at the very end, so the items and selections set while building reach
// no handler.
void CDlgPasswordPri::BuildControls() {
  auto named = [](QWidget* w, int id) {
    w->setObjectName(QString::number(id));
    return w;
  };
  auto label = [&](int id, const char* key, int x, int y, int w) {
    CLabel* l = AddLabel(key, QRect(x, y, w, 12), kLabelSize);
    named(l, id);
    return l;
  };
  auto button = [&](int id, const char* key, int x, int y, int w) {
    QPushButton* b = AddButton(key, QRect(x, y, w, 14));
    named(b, id);
    return b;
  };
  auto list = [&](int id, int x, int y, int w) {
    auto* c = new QComboBox(this);
    named(c, id)->setGeometry(Dlu(x, y, w, 14));
    return c;
  };

  // The password switch and the users.
  label(612, "IDS_STATPASSWORDNEED", 8, 10, 80);
  switch_ = list(kIdSwitch, 92, 8, 64);
  switch_->addItems({Text("IDS_CLOSE"), Text("IDS_OPEN")});
  save_switch_ = button(kIdSaveSwitch, "IDS_STR_MDAREA_SET", 160, 8, 50);
  label(613, "IDS_USERNAME", 8, 30, 80);
  users_list_ = list(kIdUsers, 92, 28, 64);
  manager_ = button(kIdUserManager, "IDS_STRADDORDEL", 160, 28, 50);

  // The password change.
  label(619, "IDS_STRMODIFYPSW", 8, 52, 120);
  // Each row carries the address of a member pointer, which lets one loop create the three edits
  // and store them in the class. The rows start at 68 and step by 18 (68, 86, 104), so the button
  // below them lands at 122.
  const struct {
    int label_id, edit_id;
    const char* key;
    QLineEdit** edit;
  } edits[] = {{614, kIdOldPassword, "IDS_STROLDPASSWORD", &old_password_},
               {615, kIdNewPassword, "IDS_STRNEWPASSWORD", &new_password_},
               {616, kIdConfirm, "IDS_CONFIRM", &confirm_}};
  int y = 68;
  for (const auto& e : edits) {
    label(e.label_id, e.key, 8, y + 2, 80);
    *e.edit = dvr_users::MakePasswordEdit(this);
    named(*e.edit, e.edit_id)->setGeometry(Dlu(92, y, 64, 14));
    y += 18;
  }
  modify_password_ = button(kIdModifyPassword, "IDS_STRMODIFYPSW", 92, y, 64);

  // Local and remote rights, two boxes a row.
  local_title_ = label(617, "IDS_STRDVRPRI", 230, 10, 160);
  for (int k = 0; k < kLocalRights; ++k) {
    auto* box = new QCheckBox(Text(kLocalKeys[k]), this);
    // The remainder picks the column and the quotient the row: k = 5 gives column 1, row 2, at x
    // 330 and y 54.
    named(box, kIdFirstLocal + k)->setGeometry(Dlu(230 + (k % 2) * 100, 26 + (k / 2) * 14, 96, 12));
    palomer::ui::FitCaption(box);
    local_[static_cast<std::size_t>(k)] = box;
  }
  remote_title_ = label(618, "IDS_STRREMOTEPRI", 230, 102, 160);
  for (int k = 0; k < kRemoteRights; ++k) {
    auto* box = new QCheckBox(Text(kRemoteKeys[k]), this);
    named(box, kIdFirstRemote + k)->setGeometry(Dlu(230 + (k % 2) * 100, 118 + (k / 2) * 14, 96, 12));
    palomer::ui::FitCaption(box);
    remote_[static_cast<std::size_t>(k)] = box;
  }

  // The live-view rights: the switch, then one box per channel.
  preview_label_ = label(698, "IDS_STRPREVIEWPRI", 8, 160, 80);
  preview_switch_ = list(kIdPreviewSwitch, 92, 158, 64);
  preview_switch_->addItems({Text("IDS_CLOSE"), Text("IDS_OPEN")});
  preview_switch_->setCurrentIndex(0);
  channels_label_ = label(697, "IDS_STRPREVIEWPRI", 8, 180, 80);
  for (int c = 0; c < dvr_users::kChannels; ++c) {
    auto* box = new QCheckBox(QStringLiteral("CH%1").arg(c + 1), this);
    // Eight boxes fill a row: c = 9, captioned CH10, goes to column 1 of the second row, at x 132
    // and y 192.
    named(box, kIdFirstChannel + c)->setGeometry(Dlu(92 + (c % 8) * 40, 178 + (c / 8) * 14, 38, 12));
    box->hide();
    channel_boxes_[static_cast<std::size_t>(c)] = box;
  }
  channels_label_->hide();

  set_rights_ = button(kIdSetRights, "IDS_STRMODIFYPRI", 230, 214, 70);
  refresh_ = button(kIdRefresh, "IDS_CHLREFRESH", 304, 214, 60);

  connect(refresh_, &QPushButton::clicked, this, [this] { Refresh(); });
  // Clearing and filling the list also emits this signal; the flag keeps OnUserSelect from running
  // on a half-filled list.
  connect(users_list_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
    if (!filling_) OnUserSelect();
  });
  // The guard matters more here, because OnPreviewSwitch writes to the device and then refreshes.
  // Without it, merely showing a value that differs from the list would send a write.
  connect(preview_switch_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
    if (!filling_) OnPreviewSwitch();
  });
  connect(set_rights_, &QPushButton::clicked, this, [this] { OnSetRights(); });
  connect(modify_password_, &QPushButton::clicked, this, [this] { OnModifyPassword(); });
  connect(save_switch_, &QPushButton::clicked, this, [this] { OnSavePasswordSwitch(); });
  connect(manager_, &QPushButton::clicked, this, [this] { OnUserManager(); });
}

QCheckBox* CDlgPasswordPri::LocalBox(int bit) const {
  return bit >= 0 && bit < kLocalRights ? local_[static_cast<std::size_t>(bit)] : nullptr;
}

QCheckBox* CDlgPasswordPri::RemoteBox(int bit) const {
  return bit >= 0 && bit < kRemoteRights ? remote_[static_cast<std::size_t>(bit)] : nullptr;
}

QCheckBox* CDlgPasswordPri::ChannelBox(int channel) const {
  return channel >= 0 && channel < dvr_users::kChannels ? channel_boxes_[static_cast<std::size_t>(channel)]
                                                        : nullptr;
}

int CDlgPasswordPri::SelectedSlot() const {
  // The slot comes from the entry's data, not from its row: with slots 0 and 2 in use, the second
  // row yields 2. An empty list has no valid data and yields -1.
  const QVariant data = users_list_->currentData();
  return data.isValid() ? data.toInt() : -1;
}

int CDlgPasswordPri::LoadParams() {
  CDevice* session = Session();
  if (!session) return -1;
  rights_editable_ = !HasNoRightsEditing(*session);
  // Set before Refresh, whose UpdateControls shows that many channel boxes; the clamp keeps the
  // count within the box array.
  channels_ = std::clamp(session->GetChannelCount(), 0, dvr_users::kChannels);
  return Refresh();
}

void CDlgPasswordPri::ResetRecords() {
  records::Wipe(users_);
  records::Wipe(preview_);
  users_read_ = preview_read_ = false;
  // Cleared by hand, because FillUserList changes this flag only when the switch byte is 0 or 1.
  // The read flags above must also be down before that call, since it ends by enabling or
  // disabling the write buttons.
  switch_on_ = false;
  ClearPasswordEdits();
  FillUserList();
}

int CDlgPasswordPri::Refresh() {
  if (!Session()) return -1;
  Record users{};
  PreviewTable preview{};
  // Both reads fill local records, so a failed read cannot damage the copies on the page. The
  // order is fixed: the second call takes its names from what the first one read.
  const std::vector<int> results = ReadSeries({
      ReadRecord(&users),
      [&users, &preview](void* handle) {
        // The request names the users of the table just read.
        PreviewTable request{};
        request.names = users.names;
        const int result = records::dvr::ReadPreviewRights(handle, request, &preview);
        records::Wipe(request);
        return result;
      },
  });
  users_read_ = results[0] == 0;
  // The live-view answer counts only together with the user table, since its request was built
  // from that table's names.
  preview_read_ = users_read_ && results[1] == 0;
  if (users_read_) users_ = users;
  if (preview_read_) preview_ = preview;
  // The local records carry the same account data as the members and must not stay behind on the
  // stack.
  records::Wipe(users);
  records::Wipe(preview);
  FillUserList();
  ClearPasswordEdits();
  // A failed read is reported by this message and not by the result: the function still returns 0,
  // and -1 means only that there is no session.
  if (!users_read_ || !preview_read_) Message("IDS_MSGREFRESHFAILED");
  return 0;
}

void CDlgPasswordPri::FillUserList() {
  filling_ = true;
  const std::uint8_t on = users_.password_switch;
  // A switch byte above 1 selects no item, and switch_on_ then keeps its earlier value; a byte of
  // 2, for example, shows a blank list.
  switch_->setCurrentIndex(on <= 1 ? on : -1);
  if (on <= 1) switch_on_ = on == 1;
  users_list_->clear();
  for (int slot : dvr_users::UsedSlots(users_))
    users_list_->addItem(TextOf(users_.names[static_cast<std::size_t>(slot)]), slot);
  // Each fill goes back to the first user in the list, whoever was selected before it.
  users_list_->setCurrentIndex(users_list_->count() > 0 ? 0 : -1);
  filling_ = false;
  // These calls do the work of the signals held back during the fill. UpdateControls comes last
  // because it reads administrator_, which ShowUserRights sets.
  ShowUserRights(SelectedSlot());
  ShowPreviewRights(SelectedSlot());
  UpdateControls();
}

void CDlgPasswordPri::ShowUserRights(int slot) {
  if (slot < 0 || slot >= dvr_users::kSlots) {
    administrator_ = false;
    return;
  }
  const std::uint32_t local = users_.local_rights[static_cast<std::size_t>(slot)];
  const std::uint32_t remote = users_.remote_rights[static_cast<std::size_t>(slot)];
  // Box k shows bit k: a value of 5 ticks boxes 0 and 2.
  for (int k = 0; k < kLocalRights; ++k) local_[static_cast<std::size_t>(k)]->setChecked((local >> k) & 1u);
  for (int k = 0; k < kRemoteRights; ++k)
    remote_[static_cast<std::size_t>(k)]->setChecked((remote >> k) & 1u);
  administrator_ = dvr_users::IsAdministrator(users_, slot);
}

void CDlgPasswordPri::ShowPreviewRights(int slot) {
  // Keeps the selection below from being taken for a user's choice and written to the device.
  // Clearing the flag afterwards is fine within FillUserList too, which has already dropped it.
  filling_ = true;
  preview_switch_->setCurrentIndex(preview_.on == 1 ? 1 : 0);
  filling_ = false;
  if (slot < 0 || slot >= dvr_users::kSlots) return;
  const auto& channels = preview_.slot_channels[static_cast<std::size_t>(slot)].channel;
  for (std::size_t c = 0; c < channels.size(); ++c) channel_boxes_[c]->setChecked(channels[c] == 1);
}

// Derives the state of the controls from the flags, the administrator mark and the channel count,
// so it has to run after any of them changes.
void CDlgPasswordPri::UpdateControls() {
  const bool on = switch_on_;
  // The administrator's rights boxes are locked, but the password edits below depend on the switch
  // alone, so that account's password can still be changed.
  const bool boxes = on && !administrator_;
  users_list_->setEnabled(on);
  for (QCheckBox* b : local_) b->setEnabled(boxes);
  for (QCheckBox* b : remote_) b->setEnabled(boxes);
  for (QLineEdit* e : {old_password_, new_password_, confirm_}) e->setEnabled(on);
  set_rights_->setEnabled(on && users_read_);
  modify_password_->setEnabled(on && users_read_);
  // Does not depend on the switch being on; otherwise a device with the switch off could not have
  // it turned on from this page.
  save_switch_->setEnabled(users_read_);
  preview_switch_->setEnabled(users_read_ && preview_read_);
  preview_switch_->setVisible(on);
  preview_label_->setVisible(on);

  for (QWidget* w : {static_cast<QWidget*>(local_title_), static_cast<QWidget*>(remote_title_),
                     static_cast<QWidget*>(set_rights_)})
    w->setVisible(rights_editable_);
  for (QCheckBox* b : local_) b->setVisible(rights_editable_);
  for (QCheckBox* b : remote_) b->setVisible(rights_editable_);

  // The channel boxes need both switches on. Of them, only those of the device's channels appear:
  // with 4 channels, boxes 0 to 3.
  const bool channels = on && preview_.on == 1;
  channels_label_->setVisible(channels);
  for (int c = 0; c < dvr_users::kChannels; ++c) {
    QCheckBox* box = channel_boxes_[static_cast<std::size_t>(c)];
    box->setVisible(channels && c < channels_);
    box->setEnabled(!administrator_);
  }
}

void CDlgPasswordPri::ClearPasswordEdits() {
  for (QLineEdit* e : {old_password_, new_password_, confirm_}) dvr_users::ClearEdit(e);
}

// Typed passwords are dropped as soon as the page is hidden, so they are gone when it is shown
// again.
void CDlgPasswordPri::hideEvent(QHideEvent* event) {
  ClearPasswordEdits();
  CDvrConfigPage::hideEvent(event);
}

void CDlgPasswordPri::OnUserSelect() {
  const int slot = SelectedSlot();
  ShowUserRights(slot);
  ShowPreviewRights(slot);
  UpdateControls();
}

CDlgPasswordPri::Outcome CDlgPasswordPri::SendTable(const Record& table, const PreviewTable* preview) {
  // The session is used unchecked, so callers must test it first, as the three handlers here do.
  void* handle = Session()->GetLoginHandle();
  // Each call only after the one before it succeeded; the flash store last.
  std::vector<std::function<int()>> calls;
  // The calls capture the handle, the table and the rights by reference, so they are valid only
  // until this method returns and must not be kept.
  if (preview) calls.push_back([&] { return records::dvr::WritePreviewRights(handle, *preview); });
  calls.push_back([&] { return records::dvr::WriteUsers(handle, table); });
  calls.push_back([&] { return records::dvr::SaveFlash(handle); });
  const std::vector<int> results = RunSeries(calls, [](int result) { return result != 0; });
  // Every result but the last belongs to a write. With live-view rights given, results 0 and 1 are
  // the writes and 2 is the flash store, so a failure at 2 alone means the device took the change
  // but did not store it.
  for (std::size_t i = 0; i + 1 < results.size(); ++i)
    if (results[i] != 0) return Outcome::kRefused;
  return results.back() == 0 ? Outcome::kDone : Outcome::kNotStored;
}

void CDlgPasswordPri::ReportChange(Outcome outcome) {
  switch (outcome) {
    case Outcome::kRefused:
      Message("IDS_MSGMODIFYFAILED");
      break;
    case Outcome::kNotStored:
      Message("IDS_MSGSAVEFAILED");
      break;
    // Only full success reads the device again; after a failure the boxes and edits keep what the
    // user entered.
    case Outcome::kDone:
      Message("IDS_MSGMODIFYSUCCESSFULLY");
      Refresh();
      break;
  }
}

void CDlgPasswordPri::OnSetRights() {
  const int slot = SelectedSlot();
  if (!Session() || !users_read_ || slot < 0) return;
  // Starting from the whole table sends the other users' accounts back unchanged.
  Record table = users_;
  std::uint32_t local = 0, remote = 0;
  // The reverse of ShowUserRights: boxes 0, 2 and 8 ticked give 1 + 4 + 256 = 261.
  for (int k = 0; k < kLocalRights; ++k)
    if (local_[static_cast<std::size_t>(k)]->isChecked()) local |= 1u << k;
  for (int k = 0; k < kRemoteRights; ++k)
    if (remote_[static_cast<std::size_t>(k)]->isChecked()) remote |= 1u << k;
  table.local_rights[static_cast<std::size_t>(slot)] = local;
  table.remote_rights[static_cast<std::size_t>(slot)] = remote;
  // The channel rights go only while the live-view switch is on; only the
  // boxes shown, those of the device's channels, set their bytes: the bytes
  // of channels the device lacks go back as it reported them.
  const bool channels = preview_read_ && preview_.on == 1;
  PreviewTable request = preview_;
  if (channels) {
    auto& bytes = request.slot_channels[static_cast<std::size_t>(slot)].channel;
    const auto shown = std::min(static_cast<std::size_t>(channels_), bytes.size());
    for (std::size_t c = 0; c < shown; ++c) bytes[c] = channel_boxes_[c]->isChecked() ? 1 : 0;
  }
  // A null pointer makes SendTable leave out the live-view write altogether.
  const Outcome outcome = SendTable(table, channels ? &request : nullptr);
  records::Wipe(table);
  records::Wipe(request);
  ReportChange(outcome);
}

void CDlgPasswordPri::OnModifyPassword() {
  const int slot = SelectedSlot();
  if (!Session() || !users_read_ || slot < 0) return;
  // Compares with the table last read, not with the device itself, so a password changed elsewhere
  // is noticed only after a refresh.
  QString stored = PasswordText(users_.passwords[static_cast<std::size_t>(slot)]);
  const bool old_ok = old_password_->text() == stored;
  // Overwritten before the result is tested, so the stored password is cleared on both paths.
  stored.fill(QChar(0));
  if (!old_ok) {
    Message("IDS_MSGOLDPSWWRONG");
    return;
  }
  const QString typed = new_password_->text();
  if (typed.isEmpty()) {
    Message("IDS_MSGPSWEMPTY");
    return;
  }
  if (confirm_->text() != typed) {
    Message("IDS_MSGNOMATCHING");
    return;
  }
  std::string bytes;
  // The check of the typed form comes first; only a password that passes it is turned into the
  // bytes the session uses, limited to kMaxPasswordDigits.
  if (!dvr_users::IsDevicePassword(typed) || !PasswordBytes(typed, dvr_users::kMaxPasswordDigits, &bytes)) {
    Message("IDS_INVALIDPARA");
    return;
  }
  Record table = users_;
  table.passwords[static_cast<std::size_t>(slot)].Assign(bytes);
  // A plain memset could be dropped by the compiler, because the buffer is not read again.
  explicit_bzero(bytes.data(), bytes.size());
  const Outcome outcome = SendTable(table, nullptr);
  records::Wipe(table);
  ReportChange(outcome);
}

// Choosing in the switch list sends nothing; only this button does. The other controls follow the
// new state after the refresh at the end.
void CDlgPasswordPri::OnSavePasswordSwitch() {
  if (!Session() || !users_read_) return;
  Record table = users_;
  const int chosen = switch_->currentIndex();
  // With no item selected the byte goes back as the device reported it.
  if (chosen == 0 || chosen == 1) table.password_switch = static_cast<std::uint8_t>(chosen);
  const Outcome outcome = SendTable(table, nullptr);
  records::Wipe(table);
  if (outcome != Outcome::kDone) {
    Message("IDS_MSGSAVEFAILED");
    return;
  }
  Message("IDS_MSGSAVESUCCESS");
  Refresh();
}

void CDlgPasswordPri::OnPreviewSwitch() {
  if (!Session() || !users_read_ || !preview_read_) return;
  PreviewTable request = preview_;
  request.on = preview_switch_->currentIndex() == 1 ? 1 : 0;
  void* handle = Session()->GetLoginHandle();
  // Starts as a failure, so success is reported only if the call ran and returned 0.
  int result = -1;
  RunCalls([&] { result = records::dvr::WritePreviewRights(handle, request); });
  records::Wipe(request);
  if (result != 0) Message("IDS_MSGSAVEFAILED");
  // Runs after a failure too: it puts the list back to the value last read. After success it shows
  // or hides the channel boxes.
  Refresh();
}

void CDlgPasswordPri::OnUserManager() {
  if (!Session()) return;
  CDlgUserManager manager(Context(), this);
  manager.SetSession(Session());
  // Runs until the dialog closes, so ChangedUsers below covers everything done in it.
  manager.exec();
  // The device's table changed under this page's copy: read it again, so
  // that the next change does not send the old table back.
  if (manager.ChangedUsers()) Refresh();
}

}  // namespace palomer::config
