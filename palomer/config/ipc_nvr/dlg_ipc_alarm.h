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
#include "config/page/record_page.h"
#include "devices/records/ipc_records.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace palomer::config {

class CDlgIpcAlarm : public RecordPage<CIpcConfigPage, records::ipc::AlarmCfg> {
  Q_OBJECT

 public:
  // The check boxes: disk failure, network error, video cover, storage
  // card; buzzer then alarm output.
  static constexpr int kBoxCount = 8;

  explicit CDlgIpcAlarm(const PageContext& context, QWidget* parent = nullptr);

  // -1 without a session, else Refresh's result (-1 after a failed read).
  int LoadParams() override;
  void Save();
  void Restore();

  QCheckBox* Box(int i) const { return boxes_[static_cast<std::size_t>(i)]; }
  QComboBox* LowSpaceBuzzer() const { return low_buzzer_; }
  QComboBox* LowSpaceOutput() const { return low_output_; }

 protected:
  // The request carries zeros after its size.
  int ReadRecordInto(records::ipc::AlarmCfg* copy) override;
  int Refreshed(bool ok) override;

 private:
  std::array<QCheckBox*, kBoxCount> boxes_{};
  QComboBox* low_buzzer_;
  QComboBox* low_output_;
  QPushButton* restore_;
};

}  // namespace palomer::config
