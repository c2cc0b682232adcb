// CDlgIpcAlarm: the NVR's device alarms: which events (disk failure, low
// disk space, network error, video cover, and a storage-card failure row
// kept hidden) sound the buzzer and which drive the alarm output, all in
// one 16-byte record. Restore sets every link on and both low-space
// thresholds to "1G" on the page only; Save sends. A failed read keeps what
// the page showed and fails the load.
#pragma once

#include <array>
#include <cstdint>

#include "config/page/ipc_config_page.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace palomer::config {

inline constexpr unsigned kAlarmOutRecordSize = 16;

class CDlgIpcAlarm : public CIpcConfigPage {
  Q_OBJECT

 public:
  // The check boxes by record byte: disk failure, network error, video
  // cover, storage card; buzzer then alarm output.
  static constexpr int kBoxCount = 8;
  static constexpr std::size_t kBoxBytes[kBoxCount] = {4, 5, 8, 9, 10, 11, 12, 13};
  static constexpr std::size_t kLowSpaceBuzzerAt = 6;
  static constexpr std::size_t kLowSpaceOutputAt = 7;
  static constexpr std::size_t kWriteFlagAt = 15;

  explicit CDlgIpcAlarm(const PageContext& context, QWidget* parent = nullptr);

  int LoadParams() override;
  void ResetRecords() override;
  int Refresh();
  void Save();
  void Restore();

  QCheckBox* Box(int i) const { return boxes_[static_cast<std::size_t>(i)]; }
  QComboBox* LowSpaceBuzzer() const { return low_buzzer_; }
  QComboBox* LowSpaceOutput() const { return low_output_; }
  QPushButton* RestoreButton() const { return restore_; }
  const std::array<std::uint8_t, kAlarmOutRecordSize>& Record() const { return record_; }

 private:
  void ShowRecord();

  std::array<std::uint8_t, kAlarmOutRecordSize> record_{};
  std::array<QCheckBox*, kBoxCount> boxes_{};
  QComboBox* low_buzzer_;
  QComboBox* low_output_;
  QPushButton* restore_;
};

}  // namespace palomer::config
