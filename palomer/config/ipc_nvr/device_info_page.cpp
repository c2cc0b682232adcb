/*
 * Shows one device record as a column of read-only text fields, with a button that reads it again.
 * A layout given by each derived class decides which rows are made, which of them are hidden, and
 * how a failed read is treated. The base page drives the reading through ReadRecordInto and
 * Refreshed, and ShowRecord then fills the fields that were made.
 */
#include "config/ipc_nvr/device_info_page.h"

#include <QLineEdit>
#include <QPushButton>

#include "ui/label.h"

namespace palomer::config {
namespace {

using records::ipc::DeviceInfo;

// By row: caption key.
constexpr const char* kKeys[DeviceInfoPage::kRowCount] = {
    "IDS_IPC_SN", "IDS_IPC_ID", "IDS_IPC_MODEL", "IDS_IPC_NAME", "IDS_IPC_HW", "IDS_IPC_SW", "IDS_IPC_STARTTIME",
    "IDS_IPC_MACADDR",
};

// The text of a row's field.
QString RowText(const DeviceInfo& r, DeviceInfoPage::Row row) {
  switch (row) {
    case DeviceInfoPage::kSerial: return TextOf(r.serial);
    case DeviceInfoPage::kIdentifier: return TextOf(r.identifier);
    case DeviceInfoPage::kModel: return DeviceInfoPage::ModelText(TextOf(r.model));
    case DeviceInfoPage::kName: return TextOf(r.name);
    case DeviceInfoPage::kHardware: return TextOf(r.hardware);
    case DeviceInfoPage::kSoftware: return TextOf(r.software);
    case DeviceInfoPage::kStartTime: return TextOf(r.start_time);
    case DeviceInfoPage::kMac: return TextOf(r.mac);
    default: return QString();
  }
}

constexpr int kRowHeightDlu = 14;
constexpr int kRowStepDlu = 24;

}  // namespace

DeviceInfoPage::DeviceInfoPage(const PageContext& context, QWidget* parent, const Layout& layout)
    : RecordPage(context, parent), layout_(layout) {
  resize(Dlu(0, 0, layout_.width_dlu, layout_.height_dlu).size());
  int y = 30;
  for (Row row : layout_.rows) {
    AddRow(row, y, true);
    y += kRowStepDlu;
  }
  // The hidden rows share the position after the last shown row and do not advance y, so they
  // leave no gap above the button. Seven shown rows end at y = 198, which puts the button at 208.
  for (Row row : layout_.hidden_rows) AddRow(row, y, false);
  QPushButton* refresh = AddButton(layout_.refresh_key, QRect(260, y + 10, 60, 16));
  refresh->setObjectName(QStringLiteral("refresh"));
  connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
}

void DeviceInfoPage::AddRow(Row row, int y, bool visible) {
  // The row number indexes kKeys, so that table must keep the order of the Row enum.
  labels_[row] = AddLabel(kKeys[row], QRect(40, y, 105, kRowHeightDlu));
  auto* edit = new QLineEdit(this);
  edit->setGeometry(Dlu(150, y, 170, kRowHeightDlu));
  // An enabled read-only field still lets the user select and copy its text; the other rows are
  // disabled.
  edit->setEnabled(row == kStartTime || row == kMac);
  edit->setReadOnly(true);
  edits_[row] = edit;
  labels_[row]->setVisible(visible);
  edit->setVisible(visible);
}

QString DeviceInfoPage::ModelText(const QString& model) {
  // remove() changes the string it is called on, so it works on a copy. The match is
  // case-sensitive: "JW_A_JW_1" becomes "A_1".
  QString text = model;
  return text.remove(QStringLiteral("JW_"));
}

int DeviceInfoPage::ReadRecordInto(DeviceInfo* copy) {
  // Emptied first, so that no value from an earlier read remains in a field this read does not
  // fill.
  if (layout_.clear_before_read) *copy = {};
  return ReadInto(copy);
}

int DeviceInfoPage::Refreshed(bool ok) {
  if (layout_.clear_before_read) {
    // A failed read shows the cleared record: empty fields, no message.
    if (!ok) Edited() = {};
    ShowRecord();
    // Returns 0 for a failed read too; the other layout leaves both outcomes to the base class.
    return 0;
  }
  return RecordPage::Refreshed(ok);
}

void DeviceInfoPage::ShowRecord() {
  // Rows in neither list of the layout have no widget, so their pointers are null and are skipped.
  for (int row = 0; row < kRowCount; ++row)
    if (edits_[row]) edits_[row]->setText(RowText(Record(), static_cast<Row>(row)));
}

// The identifier row is hidden but still receives its text, so Edit(kIdentifier) is not null here.
CDlgIpcDeviceInfo::CDlgIpcDeviceInfo(const PageContext& context, QWidget* parent)
    : DeviceInfoPage(context, parent,
                     {{kSerial, kModel, kName, kHardware, kSoftware, kStartTime, kMac},
                      {kIdentifier},
                      "IDS_DEV_GET",
                      false,
                      464,
                      419}) {}

// Name, start time and MAC address are not made at all on this page, so Edit and Caption return
// null for them.
CDlgDeviceInfoNVR::CDlgDeviceInfoNVR(const PageContext& context, QWidget* parent)
    : DeviceInfoPage(context, parent,
                     {{kSerial, kIdentifier, kModel, kHardware, kSoftware}, {}, "IDS_DISPLAY_GET", true, 491, 323}) {
  SetSwallowKeys(true);
}

}  // namespace palomer::config
