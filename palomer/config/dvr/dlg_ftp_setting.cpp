#include "config/dvr/dlg_ftp_setting.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>
#include <string>

#include "XJ_VorEvi.h"
#include "core/base/le_bytes.h"
#include "devices/dvr_session.h"
#include "ui/label.h"

namespace palomer::config {
namespace {

constexpr std::size_t kOnAt = 0, kPortAt = 4, kHostAt = 8, kUserAt = 43, kPasswordAt = 67;

}  // namespace

CDlgFtpSetting::CDlgFtpSetting(const PageContext& context, QWidget* parent) : CDvrConfigPage(context, parent) {
  on_off_ = new QComboBox(this);
  on_off_->setObjectName(QString::number(kIdOnOff));
  on_off_->addItems({Text("IDS_STRCLOSE"), Text("IDS_STROPEN")});
  on_off_->setCurrentIndex(0);
  auto edit = [this](int id, int max_length) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::number(id));
    e->setMaxLength(max_length);
    return e;
  };
  port_ = edit(kIdPort, 32767);
  user_ = edit(kIdUser, kUserWidth);
  password_ = edit(kIdPassword, kPasswordWidth);
  password_->setEchoMode(QLineEdit::Password);
  host_ = edit(kIdHost, kHostWidth);

  // Right-aligned labels beside their controls.
  struct Row {
    int label_id;
    const char* key;
    QWidget* control;
    int width;
  };
  const Row rows[] = {{721, nullptr, on_off_, 80},  {722, "IDS_PORT", port_, 80},
                      {605, "IDS_USERNAME", user_, 120}, {606, "IDS_PASSWORD", password_, 120},
                      {723, "IDS_HOSTNAME", host_, 160}};
  int y = 20;
  for (const Row& r : rows) {
    CLabel* label = AddLabel(r.key ? r.key : "", QRect(20, y + 2, 70, 10));
    if (!r.key) label->setText(QStringLiteral("FTP"));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setObjectName(QString::number(r.label_id));
    r.control->setGeometry(Dlu(96, y, r.width, 14));
    y += 22;
  }

  AddButtonRow(kIdRestore, kIdSave, kIdRefresh);
  connect(on_off_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ApplyEnabledState(); });
  connect(SaveButton(), &QPushButton::clicked, this, [this] { OnSave(); });
  connect(RestoreButton(), &QPushButton::clicked, this, [this] { OnRestore(); });
  connect(RefreshButton(), &QPushButton::clicked, this, [this] { Refresh(); });
  ApplyEnabledState();
}

CDlgFtpSetting::~CDlgFtpSetting() { explicit_bzero(record_.data(), record_.size()); }

int CDlgFtpSetting::LoadParams() {
  if (!Session()) return -1;
  ShowWriteButtons();
  Refresh();
  return 0;
}

void CDlgFtpSetting::ResetRecords() {
  explicit_bzero(record_.data(), record_.size());
  read_ = false;
  ShowRecord();
}

int CDlgFtpSetting::Refresh() {
  if (!Session()) return -1;
  QZ_ZOPT_FTP_ATTR_S reply{};
  void* handle = Session()->GetLoginHandle();
  int result = -1;
  RunCalls([&] { result = QZ_ZOPT_FTP_GetAttr(handle, &reply); });
  if (result != 0) {
    explicit_bzero(reply.bytes, sizeof reply.bytes);
    Message("IDS_MSGREFRESHFAILED");
    return 0;
  }
  std::memcpy(record_.data(), reply.bytes, kRecordBytes);
  explicit_bzero(reply.bytes, sizeof reply.bytes);
  read_ = true;
  ShowRecord();
  return 0;
}

void CDlgFtpSetting::ShowRecord() {
  const std::uint8_t on = record_[kOnAt];
  on_off_->setCurrentIndex(on <= 1 ? on : -1);
  port_->setText(QString::number(le::GetS32(record_.data() + kPortAt)));
  user_->setText(FieldText(record_.data() + kUserAt, kUserWidth));
  password_->setText(PasswordText(record_.data() + kPasswordAt, kPasswordWidth));
  host_->setText(FieldText(record_.data() + kHostAt, kHostWidth));
  ApplyEnabledState();
}

void CDlgFtpSetting::ApplyEnabledState() {
  const bool on = on_off_->currentIndex() == 1;
  for (QLineEdit* e : {port_, user_, password_, host_}) e->setEnabled(on);
}

bool CDlgFtpSetting::RecordFromControls(std::array<std::uint8_t, kRecordBytes>* out) {
  int port = 0;
  std::string user, password, host;
  const bool ok = ParsePort(port_->text(), &port) && TextBytes(user_->text(), kUserWidth, &user) &&
                  PasswordBytes(password_->text(), kPasswordWidth, &password) &&
                  TextBytes(host_->text(), kHostWidth, &host);
  if (ok) {
    *out = record_;
    const int on = on_off_->currentIndex();
    (*out)[kOnAt] = static_cast<std::uint8_t>(on == 1 ? 1 : on == 0 ? 0 : record_[kOnAt]);
    le::PutS32(out->data() + kPortAt, port);
    PutField(out->data() + kUserAt, kUserWidth, user);
    PutField(out->data() + kPasswordAt, kPasswordWidth, password);
    PutField(out->data() + kHostAt, kHostWidth, host);
  } else {
    Message("IDS_INVALIDPARA");
  }
  explicit_bzero(password.data(), password.size());
  return ok;
}

void CDlgFtpSetting::OnSave() {
  SaveEditedRecord(read_, &record_, QZ_ZOPT_FTP_SetAttr,
                   [this](auto* edited) { return RecordFromControls(edited); });
}

void CDlgFtpSetting::OnRestore() {
  on_off_->setCurrentIndex(0);
  port_->setText(QStringLiteral("21"));
  user_->clear();
  password_->clear();
  host_->clear();
  ApplyEnabledState();
}

}  // namespace palomer::config
