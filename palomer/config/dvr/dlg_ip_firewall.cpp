#include "config/dvr/dlg_ip_firewall.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include "XJ_VorEvi.h"
#include "devices/dvr_session.h"
#include "ui/label.h"

namespace palomer::config {
namespace {

constexpr int kEntryBytes = 40;
constexpr int kBlockAt = 0, kAllowAt = 240, kModeAt = 480, kBlockCountAt = 481, kAllowCountAt = 482;

// Active and inactive entries to the front in their order, numbered from 1;
// the slots after them all zero.
void Compact(std::uint8_t* list) {
  std::uint8_t out[CDlgIpFirewall::kSlots * kEntryBytes] = {};
  int n = 0;
  for (int k = 0; k < CDlgIpFirewall::kSlots; ++k) {
    const std::uint8_t* e = list + k * kEntryBytes;
    if (e[0] != 1 && e[0] != 2) continue;
    std::copy(e, e + kEntryBytes, out + n * kEntryBytes);
    out[n * kEntryBytes + 1] = static_cast<std::uint8_t>(n + 1);
    ++n;
  }
  std::copy(out, out + sizeof out, list);
}

// Four decimal parts 0..255, else false.
bool ParseAddress(const QString& text, std::uint8_t out[4]) {
  const QStringList parts = text.split('.');
  if (parts.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    const int v = parts[i].trimmed().toInt(&ok, 10);
    if (!ok || v < 0 || v > 255) return false;
    out[i] = static_cast<std::uint8_t>(v);
  }
  return true;
}

}  // namespace

CDlgIpFirewall::CDlgIpFirewall(const PageContext& context, QWidget* parent) : CDvrConfigPage(context, parent) {
  mode_ = new QComboBox(this);
  mode_->setObjectName(QString::number(kIdMode));
  mode_->addItems({Text("IDS_STRCLOSE"), Text("IDS_STRBLOCK"), Text("IDS_STRALLOW")});
  mode_->setCurrentIndex(0);
  mode_->setGeometry(Dlu(12, 12, 80, 14));
  auto* label = new CLabel(this);
  StyleLabel(*label, "");
  label->setText(QStringLiteral("IP:"));
  label->setObjectName(QStringLiteral("714"));
  label->setGeometry(Dlu(104, 14, 14, 10));
  address_ = new QLineEdit(this);
  address_->setObjectName(QString::number(kIdAddress));
  address_->setMaxLength(15);
  address_->setGeometry(Dlu(120, 12, 80, 14));
  add_ = new QPushButton(QStringLiteral("+"), this);
  add_->setObjectName(QString::number(kIdAdd));
  add_->setGeometry(Dlu(206, 12, 20, 14));
  delete_ = new QPushButton(QStringLiteral("--"), this);
  delete_->setObjectName(QString::number(kIdDelete));
  delete_->setGeometry(Dlu(230, 12, 20, 14));
  for (QPushButton* b : {add_, delete_}) b->setAutoDefault(false);
  for (int k = 0; k < kSlots; ++k) {
    auto* box = new QCheckBox(this);
    box->setObjectName(QString::number(kIdFirstBox + k));
    box->setGeometry(Dlu(24, 36 + 16 * k, 100, 12));
    box->hide();
    boxes_[static_cast<size_t>(k)] = box;
    connect(box, &QCheckBox::clicked, this, [this, k] { OnBox(k); });
  }
  AddButtonRow(kIdRestore, kIdSave, kIdRefresh);
  connect(mode_, qOverload<int>(&QComboBox::activated), this, [this](int i) { OnMode(i); });
  connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(SaveButton(), &QPushButton::clicked, this, [this] { OnSave(); });
  connect(RestoreButton(), &QPushButton::clicked, this, [this] { OnRestore(); });
  connect(RefreshButton(), &QPushButton::clicked, this, [this] { Refresh(); });
  ShowRecord();
}

int CDlgIpFirewall::LoadParams() {
  if (!Session()) return -1;
  ShowWriteButtons();
  Refresh();
  return 0;
}

void CDlgIpFirewall::ResetRecords() {
  record_.fill(0);
  read_ = false;
  ShowRecord();
}

int CDlgIpFirewall::Refresh() {
  if (!Session()) return -1;
  QZ_ZOPT_BWIP_ATTR_S copy{};
  std::copy(record_.begin(), record_.end(), copy.bytes);
  void* handle = Session()->GetLoginHandle();
  int result = -1;
  RunCalls([&] { result = QZ_ZOPT_BWIP_GetAttr(handle, &copy); });
  if (result == 0) {
    std::copy(copy.bytes, copy.bytes + kRecordBytes, record_.begin());
    read_ = true;
  } else {
    Message("IDS_MSGREFRESHFAILED");
  }
  Compact(record_.data() + kBlockAt);
  Compact(record_.data() + kAllowAt);
  ShowRecord();
  return 0;
}

int CDlgIpFirewall::ListOffset(int* count_at) const {
  switch (record_[kModeAt]) {
    case 1: *count_at = kBlockCountAt; return kBlockAt;
    case 2: *count_at = kAllowCountAt; return kAllowAt;
    default: *count_at = -1; return -1;
  }
}

void CDlgIpFirewall::ShowRecord() {
  const int mode = record_[kModeAt];
  mode_->setCurrentIndex(mode <= 2 ? mode : -1);
  int count_at = 0;
  const int at = ListOffset(&count_at);
  add_->setEnabled(at >= 0);
  delete_->setEnabled(at >= 0);
  for (int k = 0; k < kSlots; ++k) {
    QCheckBox* box = boxes_[static_cast<size_t>(k)];
    const std::uint8_t* e = at >= 0 ? record_.data() + at + k * kEntryBytes : nullptr;
    if (!e || e[0] == 0) {
      box->hide();
      continue;
    }
    box->setText(QStringLiteral("%1.%2.%3.%4").arg(e[2]).arg(e[3]).arg(e[4]).arg(e[5]));
    box->setChecked(e[0] == 1);
    box->show();
  }
}

void CDlgIpFirewall::OnMode(int index) {
  if (index < 0 || index > 2) return;
  record_[kModeAt] = static_cast<std::uint8_t>(index);
  ShowRecord();
}

void CDlgIpFirewall::OnAdd() {
  int count_at = 0;
  const int at = ListOffset(&count_at);
  std::uint8_t address[4];
  if (at >= 0 && ParseAddress(address_->text(), address)) {
    for (int k = 0; k < kSlots; ++k) {
      std::uint8_t* e = record_.data() + at + k * kEntryBytes;
      if (e[0] != 0) continue;
      e[0] = 1;
      e[1] = static_cast<std::uint8_t>(k + 1);
      std::copy(address, address + 4, e + 2);
      if (record_[static_cast<size_t>(count_at)] < kSlots) ++record_[static_cast<size_t>(count_at)];
      break;
    }
  } else if (at >= 0) {
    Message("IDS_INVALIDPARA");
  }
  ShowRecord();
}

void CDlgIpFirewall::OnBox(int k) {
  int count_at = 0;
  const int at = ListOffset(&count_at);
  if (at < 0 || k < 0 || k >= kSlots) return;
  record_[static_cast<size_t>(at + k * kEntryBytes)] = boxes_[static_cast<size_t>(k)]->isChecked() ? 1 : 2;
}

void CDlgIpFirewall::OnDelete() {
  int count_at = 0;
  const int at = ListOffset(&count_at);
  if (at < 0) return;
  std::uint8_t* list = record_.data() + at;
  int k = 0;
  while (k < kSlots) {
    if (list[k * kEntryBytes] != 2) {
      ++k;
      continue;
    }
    for (int j = k; j + 1 < kSlots; ++j) {
      std::copy(list + (j + 1) * kEntryBytes, list + (j + 2) * kEntryBytes, list + j * kEntryBytes);
      if (list[j * kEntryBytes] != 0) list[j * kEntryBytes + 1] = static_cast<std::uint8_t>(j + 1);
    }
    std::uint8_t* last = list + (kSlots - 1) * kEntryBytes;
    last[0] = 0;
    last[1] = 0;
    if (record_[static_cast<size_t>(count_at)] > 0) --record_[static_cast<size_t>(count_at)];
  }
  ShowRecord();
}

void CDlgIpFirewall::OnSave() {
  for (const auto [list, count_at] : {std::pair{kBlockAt, kBlockCountAt}, std::pair{kAllowAt, kAllowCountAt}}) {
    const int count = std::min<int>(record_[static_cast<size_t>(count_at)], kSlots);
    for (int i = 0; i < count; ++i)
      record_[static_cast<size_t>(list + i * kEntryBytes + 1)] = static_cast<std::uint8_t>(count - i);
  }
  SaveEditedRecord(read_, &record_, QZ_ZOPT_BWIP_SetAttr);
}

void CDlgIpFirewall::OnRestore() {
  record_.fill(0);
  ShowRecord();
}

}  // namespace palomer::config
