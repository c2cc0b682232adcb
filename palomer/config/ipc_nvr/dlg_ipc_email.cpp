/*
 * Edits a camera's mail settings through a set of bindings, each tying one record member to its
 * control. The constructor registers the bindings in fields_ and then lays out the rows. After
 * that ShowRecord runs them from record to controls, and Save runs them the other way into a new
 * record, so a value added to the page needs one binding and no change in either method. Save
 * sends only when every binding accepts its control's content.
 */
#include "config/ipc_nvr/dlg_ipc_email.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "ui/label.h"

namespace palomer::config {
namespace {

using records::ipc::EmailCfg;

constexpr int kEditXDlu = 110;
constexpr int kEditWidthDlu = 200;
// Rows are 18 units apart, so a height of 13 leaves a gap of 5.
constexpr int kRowHeightDlu = 13;

}  // namespace

CDlgIpcEmail::CDlgIpcEmail(const PageContext& context, QWidget* parent)
    : RecordPage(context, parent),
      port_(new QLineEdit(this)),
      encryption_(new QCheckBox(this)),
      authentication_(new QComboBox(this)),
      switch_(new QComboBox(this)) {
  resize(Dlu(0, 0, 417, 317).size());
  // The edits must exist before the bindings below take their pointers.
  for (auto& edit : edits_) edit = new QLineEdit(this);
  edits_[kPassword]->setEchoMode(QLineEdit::Password);
  fields_.Text<&EmailCfg::server>(edits_[kServer]);
  fields_.Text<&EmailCfg::user>(edits_[kUser]);
  fields_.Text<&EmailCfg::password>(edits_[kPassword]);
  fields_.Text<&EmailCfg::sender>(edits_[kSender]);
  // kTo1 + n reaches the three recipient edits only while kTo1, kTo2 and kTo3 stay consecutive in
  // Field.
  for (std::size_t n = 0; n < 3; ++n) fields_.Text<&EmailCfg::recipients>(edits_[kTo1 + n], n);
  fields_.Text<&EmailCfg::subject>(edits_[kSubject]);
  fields_.Text<&EmailCfg::message>(edits_[kMessage]);
  // One entry for each Field value, in enum order, with recipients repeated for its three edits. A
  // changed order would give an edit the length limit of another field.
  const records::FieldInfo* infos[kFieldCount] = {
      &records::InfoOf<&EmailCfg::server>(),     &records::InfoOf<&EmailCfg::user>(),
      &records::InfoOf<&EmailCfg::password>(),   &records::InfoOf<&EmailCfg::sender>(),
      &records::InfoOf<&EmailCfg::recipients>(), &records::InfoOf<&EmailCfg::recipients>(),
      &records::InfoOf<&EmailCfg::recipients>(), &records::InfoOf<&EmailCfg::subject>(),
      &records::InfoOf<&EmailCfg::message>()};
  for (std::size_t f = 0; f < kFieldCount; ++f)
    edits_[f]->setMaxLength(static_cast<int>(infos[f]->range_max));
  // A port is a number 1..65535 (sign and spaces as a number may have).
  fields_.Custom([this](const EmailCfg& r) { port_->setText(QString::number(r.port)); },
                 [this](EmailCfg& r) {
                   bool number = false;
                   // "70000" is a number but fails InRange, while "abc" already fails the
                   // conversion. Either way the record's port stays untouched.
                   const int port = port_->text().trimmed().toInt(&number);
                   if (!number || !records::InfoOf<&EmailCfg::port>().InRange(port)) return false;
                   r.port = static_cast<std::uint32_t>(port);
                   return true;
                 });
  fields_.Check<&EmailCfg::encryption>(encryption_, true);
  // Authentication off (3) shows as "close" and disables the account.
  fields_.Custom(
      [this](const EmailCfg& r) {
        // Any value but kAuthOff shows as index 0, and the taker below then stores kAuthOn for it.
        const bool off = r.authentication == EmailCfg::kAuthOff;
        authentication_->setCurrentIndex(off ? 1 : 0);
        edits_[kUser]->setEnabled(!off);
        edits_[kPassword]->setEnabled(!off);
      },
      [this](EmailCfg& r) {
        r.authentication = authentication_->currentIndex() == 1 ? EmailCfg::kAuthOff : EmailCfg::kAuthOn;
        return true;
      });
  // Rows: label key, edit, y.
  int y = 12;
  // Places one label and edit at the shared y, then moves y down for the next row. A null key
  // leaves the label out, as for the second and third recipients.
  const auto row = [&](const char* key, QWidget* edit, int width = kEditWidthDlu) {
    if (key) AddLabel(key, QRect(20, y, 85, kRowHeightDlu));
    edit->setGeometry(Dlu(kEditXDlu, y, width, kRowHeightDlu));
    y += 18;
  };
  row("IDS_STA_EMAILSERVICE", edits_[kServer]);
  row("IDS_STA_EMAILPORT", port_, 60);
  encryption_->setText(Text("IDS_STACHECK"));
  // row() has already moved y from 30 to 48, so y - 18 puts the box back on the port's line, right
  // of the edit that ends at x 170.
  encryption_->setGeometry(Dlu(kEditXDlu + 70, y - 18, 80, kRowHeightDlu));
  // The authentication list and the e-mail switch are kept hidden.
  CLabel* auth_label = AddLabel("IDS_STACOMBO", QRect(20, y, 85, kRowHeightDlu));
  auth_label->hide();
  authentication_->setGeometry(Dlu(kEditXDlu, y, 60, kRowHeightDlu));
  // Though hidden, the list carries the camera's on or off state from ShowRecord to Save.
  authentication_->hide();
  for (QComboBox* list : {authentication_, switch_}) {
    list->addItem(Text("IDS_STROPEN"));
    list->addItem(Text("IDS_BTN_CLOSE"));
    list->setCurrentIndex(0);
  }
  row("IDS_STA_EMAILNAME", edits_[kUser]);
  row("IDS_STA_EMAILPASSWORD", edits_[kPassword]);
  row("IDS_STA_EMAILSENDFROM", edits_[kSender]);
  row("IDS_STA_EMAILSENDTO", edits_[kTo1]);
  row(nullptr, edits_[kTo2]);
  row(nullptr, edits_[kTo3]);
  row("IDS_STA_EMAILTITLE", edits_[kSubject]);
  row("IDS_STA_EMAILMESSAGE", edits_[kMessage], 280);
  CLabel* switch_label = AddLabel("IDS_EMAILSWITCH", QRect(20, y, 85, kRowHeightDlu));
  switch_label->hide();
  switch_->setGeometry(Dlu(kEditXDlu, y, 60, kRowHeightDlu));
  switch_->hide();
  y += 10;
  QPushButton* refresh = AddButton("IDS_EMAIL_GET", QRect(170, y, 60, 16));
  QPushButton* save = AddButton("IDS_EMAIL_SAVE", QRect(240, y, 60, 16));
  restore_ = AddButton("IDS_RESTORE", QRect(100, y, 60, 16));
  restore_->hide();
  refresh->setObjectName(QStringLiteral("refresh"));
  save->setObjectName(QStringLiteral("save"));
  connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
  connect(save, &QPushButton::clicked, this, [this] { Save(); });
}

// Clearing the copy first keeps earlier content out of the read.
int CDlgIpcEmail::ReadRecordInto(EmailCfg* copy) {
  *copy = {};
  return ReadInto(copy);
}

void CDlgIpcEmail::ShowRecord() { fields_.ShowIn(Record()); }

void CDlgIpcEmail::Save() {
  if (!HasSession() || !CheckReadForSave()) return;
  // The record afresh from the edits.
  EmailCfg record{};
  if (!fields_.TakeInto(record)) {
    Message("IDS_INVALIDPARA");
    return;
  }
  // No binding covers this flag, so it is set by hand once the edits are taken.
  record.write_flag = 1;
  const int result = SetRecord(record);
  records::Wipe(record);
  Message(result == 0 ? "IDS_MSGSAVESUCCESS" : "IDS_MSGSAVEFAILED");
}

}  // namespace palomer::config
