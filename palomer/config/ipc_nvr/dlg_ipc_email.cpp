#include "config/ipc_nvr/dlg_ipc_email.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/base/le_bytes.h"
#include "ui/label.h"

namespace palomer::config {
namespace {

struct FieldSpec {
  std::size_t at;
  std::size_t width;
};
constexpr FieldSpec kFields[CDlgIpcEmail::kFieldCount] = {
    {4, 32}, {36, 32}, {68, 32}, {100, 32}, {132, 32}, {164, 32}, {196, 32}, {228, 32}, {260, 164},
};
static_assert(kEmailRecordSize == 432);
static_assert(260 + 164 == CDlgIpcEmail::kPortAt);

constexpr int kEditXDlu = 110;
constexpr int kEditWidthDlu = 200;
constexpr int kRowHeightDlu = 13;

}  // namespace

std::size_t CDlgIpcEmail::FieldAt(Field field) { return kFields[field].at; }
std::size_t CDlgIpcEmail::FieldWidth(Field field) { return kFields[field].width; }

CDlgIpcEmail::CDlgIpcEmail(const PageContext& context, QWidget* parent)
    : CIpcConfigPage(context, parent),
      port_(new QLineEdit(this)),
      encryption_(new QCheckBox(this)),
      authentication_(new QComboBox(this)),
      switch_(new QComboBox(this)) {
  resize(Dlu(0, 0, 417, 317).size());
  for (int f = 0; f < kFieldCount; ++f) {
    auto* edit = new QLineEdit(this);
    edit->setMaxLength(static_cast<int>(kFields[f].width) - 1);
    edits_[static_cast<std::size_t>(f)] = edit;
  }
  edits_[kPassword]->setEchoMode(QLineEdit::Password);
  // Rows: label key, edit, y.
  int y = 12;
  const auto row = [&](const char* key, QWidget* edit, int width = kEditWidthDlu) {
    if (key) AddLabel(key, QRect(20, y, 85, kRowHeightDlu));
    edit->setGeometry(Dlu(kEditXDlu, y, width, kRowHeightDlu));
    y += 18;
  };
  row("IDS_STA_EMAILSERVICE", edits_[kServer]);
  row("IDS_STA_EMAILPORT", port_, 60);
  encryption_->setText(Text("IDS_STACHECK"));
  encryption_->setGeometry(Dlu(kEditXDlu + 70, y - 18, 80, kRowHeightDlu));
  // The authentication list and the e-mail switch are kept hidden.
  CLabel* auth_label = AddLabel("IDS_STACOMBO", QRect(20, y, 85, kRowHeightDlu));
  auth_label->hide();
  authentication_->setGeometry(Dlu(kEditXDlu, y, 60, kRowHeightDlu));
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

int CDlgIpcEmail::LoadParams() {
  if (!TakeLoginHandle()) return -1;
  Refresh();
  return 0;
}

void CDlgIpcEmail::ResetRecords() {
  ClearRead();
  ShowRecord({});
}

void CDlgIpcEmail::Refresh() {
  if (!HasSession()) return;
  std::array<std::uint8_t, kEmailRecordSize> record{};
  if (RefreshRecord(JW_NET_GET_EMAIL_CFG, record.data(), kEmailRecordSize) == 0) ShowRecord(record);
}

void CDlgIpcEmail::ShowRecord(const std::array<std::uint8_t, kEmailRecordSize>& record) {
  for (int f = 0; f < kFieldCount; ++f)
    edits_[static_cast<std::size_t>(f)]->setText(FieldText(record.data() + kFields[f].at, kFields[f].width));
  port_->setText(QString::number(le::Get32(record.data() + kPortAt)));
  encryption_->setChecked(record[kEncryptionAt] != 0);
  const bool off = record[kAuthenticationAt] == kAuthOff;
  authentication_->setCurrentIndex(off ? 1 : 0);
  edits_[kUser]->setEnabled(!off);
  edits_[kPassword]->setEnabled(!off);
}

void CDlgIpcEmail::Save() {
  if (!HasSession() || !CheckReadForSave()) return;
  bool number = false;
  const int port = port_->text().trimmed().toInt(&number);
  if (!number || port < 1 || port > 65535) {
    Message("IDS_INVALIDPARA");
    return;
  }
  std::array<std::uint8_t, kEmailRecordSize> record{};
  for (int f = 0; f < kFieldCount; ++f)
    PutFieldText(record.data() + kFields[f].at, kFields[f].width, edits_[static_cast<std::size_t>(f)]->text());
  le::Put32(record.data() + kPortAt, static_cast<std::uint32_t>(port));
  record[kEncryptionAt] = encryption_->isChecked() ? 1 : 0;
  record[kAuthenticationAt] = authentication_->currentIndex() == 1 ? kAuthOff : kAuthOn;
  record[kWriteFlagAt] = 1;
  const int result = SetRecord(JW_NET_SET_EMAIL_CFG, record.data(), kEmailRecordSize);
  Message(result == 0 ? "IDS_MSGSAVESUCCESS" : "IDS_MSGSAVEFAILED");
}

}  // namespace palomer::config
