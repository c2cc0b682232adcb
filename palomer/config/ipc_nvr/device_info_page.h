// The device information pages of cameras and NVRs: read-only texts of the
// device information record (serial number, identifier, model without any
// "JW_", name, versions, start time, MAC address). CDlgIpcDeviceInfo (camera
// set) keeps the last good values and reports a failed read;
// CDlgDeviceInfoNVR (NVR set) clears the record before each read and shows
// what it holds afterwards, without a message. Neither writes anything; both
// load as usable whatever the read gave.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "config/page/ipc_config_page.h"
#include "config/page/record_page.h"
#include "devices/records/ipc_records.h"

class CLabel;
class QLineEdit;

namespace palomer::config {

class DeviceInfoPage : public RecordPage<CIpcConfigPage, records::ipc::DeviceInfo> {
  Q_OBJECT

 public:
  // The rows a page can show, by record field.
  enum Row { kSerial, kIdentifier, kModel, kName, kHardware, kSoftware, kStartTime, kMac, kRowCount };

  QLineEdit* Edit(Row row) const { return edits_[row]; }
  CLabel* Caption(Row row) const { return labels_[row]; }
  // The model name as shown: every "JW_" removed.
  static QString ModelText(const QString& model);

 protected:
  struct Layout {
    std::vector<Row> rows;         // shown, in order
    std::vector<Row> hidden_rows;  // made but hidden
    const char* refresh_key;
    bool clear_before_read;  // and stay silent on failure
    int width_dlu, height_dlu;
  };
  DeviceInfoPage(const PageContext& context, QWidget* parent, const Layout& layout);

  int ReadRecordInto(records::ipc::DeviceInfo* copy) override;
  int Refreshed(bool ok) override;
  void ShowRecord() override;

 private:
  void AddRow(Row row, int y, bool visible);

  const Layout layout_;
  std::array<QLineEdit*, kRowCount> edits_{};
  std::array<CLabel*, kRowCount> labels_{};
};

class CDlgIpcDeviceInfo : public DeviceInfoPage {
  Q_OBJECT

 public:
  explicit CDlgIpcDeviceInfo(const PageContext& context, QWidget* parent = nullptr);
};

class CDlgDeviceInfoNVR : public DeviceInfoPage {
  Q_OBJECT

 public:
  explicit CDlgDeviceInfoNVR(const PageContext& context, QWidget* parent = nullptr);
};

}  // namespace palomer::config
