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

class CLabel;
class QLineEdit;

namespace palomer::config {

inline constexpr unsigned kDeviceInfoSize = 372;

class DeviceInfoPage : public CIpcConfigPage {
  Q_OBJECT

 public:
  // The rows a page can show, by record field.
  enum Row { kSerial, kIdentifier, kModel, kName, kHardware, kSoftware, kStartTime, kMac, kRowCount };

  int LoadParams() override;
  void ResetRecords() override;
  // Reads the record and shows it (the refresh button).
  void Refresh();

  QLineEdit* Edit(Row row) const { return edits_[row]; }
  CLabel* Caption(Row row) const { return labels_[row]; }
  const std::array<std::uint8_t, kDeviceInfoSize>& Record() const { return record_; }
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

 private:
  void AddRow(Row row, int y, bool visible);
  void ShowRecord();

  const Layout layout_;
  std::array<std::uint8_t, kDeviceInfoSize> record_{};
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
