#include "config/ipc_nvr/device_info_page.h"

#include <QLineEdit>
#include <QPushButton>

#include "ui/label.h"

namespace palomer::config {
namespace {

struct Field {
  const char* key;
  std::size_t offset;
  std::size_t width;
};
// By row: caption key and record field.
constexpr Field kFields[DeviceInfoPage::kRowCount] = {
    {"IDS_IPC_SN", 72, 32},       {"IDS_IPC_ID", 104, 32},        {"IDS_IPC_MODEL", 136, 32},
    {"IDS_IPC_NAME", 168, 32},    {"IDS_IPC_HW", 200, 32},        {"IDS_IPC_SW", 232, 32},
    {"IDS_IPC_STARTTIME", 264, 68}, {"IDS_IPC_MACADDR", 332, 36},
};

constexpr int kRowHeightDlu = 14;
constexpr int kRowStepDlu = 24;

}  // namespace

DeviceInfoPage::DeviceInfoPage(const PageContext& context, QWidget* parent, const Layout& layout)
    : CIpcConfigPage(context, parent), layout_(layout) {
  resize(Dlu(0, 0, layout_.width_dlu, layout_.height_dlu).size());
  int y = 30;
  for (Row row : layout_.rows) {
    AddRow(row, y, true);
    y += kRowStepDlu;
  }
  for (Row row : layout_.hidden_rows) AddRow(row, y, false);
  QPushButton* refresh = AddButton(layout_.refresh_key, QRect(260, y + 10, 60, 16));
  refresh->setObjectName(QStringLiteral("refresh"));
  connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
}

void DeviceInfoPage::AddRow(Row row, int y, bool visible) {
  labels_[row] = AddLabel(kFields[row].key, QRect(40, y, 105, kRowHeightDlu));
  auto* edit = new QLineEdit(this);
  edit->setGeometry(Dlu(150, y, 170, kRowHeightDlu));
  edit->setEnabled(row == kStartTime || row == kMac);
  edit->setReadOnly(true);
  edits_[row] = edit;
  labels_[row]->setVisible(visible);
  edit->setVisible(visible);
}

QString DeviceInfoPage::ModelText(const QString& model) {
  QString text = model;
  return text.remove(QStringLiteral("JW_"));
}

int DeviceInfoPage::LoadParams() {
  if (!TakeLoginHandle()) return -1;
  Refresh();
  return 0;
}

void DeviceInfoPage::ResetRecords() {
  record_.fill(0);
  ClearRead();
  for (QLineEdit* edit : edits_)
    if (edit) edit->clear();
}

void DeviceInfoPage::Refresh() {
  if (!HasSession()) return;
  if (layout_.clear_before_read) record_.fill(0);
  const int result = GetRecord(JW_NET_GET_DEVICE_INFO, record_.data(), kDeviceInfoSize);
  if (layout_.clear_before_read) {
    // A failed read shows the cleared record: empty fields, no message.
    if (result != 0) record_.fill(0);
    ShowRecord();
    return;
  }
  if (result != 0) {
    Message("IDS_MSGREFRESHFAILED");
    return;
  }
  MarkRead();
  ShowRecord();
}

void DeviceInfoPage::ShowRecord() {
  for (int row = 0; row < kRowCount; ++row) {
    if (!edits_[row]) continue;
    QString text = FieldText(record_.data() + kFields[row].offset, kFields[row].width);
    if (row == kModel) text = ModelText(text);
    edits_[row]->setText(text);
  }
}

CDlgIpcDeviceInfo::CDlgIpcDeviceInfo(const PageContext& context, QWidget* parent)
    : DeviceInfoPage(context, parent,
                     {{kSerial, kModel, kName, kHardware, kSoftware, kStartTime, kMac},
                      {kIdentifier},
                      "IDS_DEV_GET",
                      false,
                      464,
                      419}) {}

CDlgDeviceInfoNVR::CDlgDeviceInfoNVR(const PageContext& context, QWidget* parent)
    : DeviceInfoPage(context, parent,
                     {{kSerial, kIdentifier, kModel, kHardware, kSoftware}, {}, "IDS_DISPLAY_GET", true, 491, 323}) {
  SetSwallowKeys(true);
}

}  // namespace palomer::config
