// CDlgShelterIpc: the camera's video cover alarm (the alarm raised when the
// picture is covered): on or off and its sensitivity, in the video cover
// record of channel 0. The record is written back whole, so the bytes the
// page does not show go back as the camera gave them; with no sensitivity
// selected the byte goes back as read. A failed read keeps what the page
// showed and fails the load.
#pragma once

#include <array>
#include <cstdint>

#include "config/page/ipc_config_page.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace palomer::config {

inline constexpr unsigned kShelterRecordSize = 284;

class CDlgShelterIpc : public CIpcConfigPage {
  Q_OBJECT

 public:
  static constexpr std::size_t kAlarmAt = 8;
  static constexpr std::size_t kSensitivityAt = 12;

  explicit CDlgShelterIpc(const PageContext& context, QWidget* parent = nullptr);

  int LoadParams() override;
  void ResetRecords() override;
  // 0 after a good read, -1 after a failed one.
  int Refresh();
  void Save();

  QCheckBox* AlarmBox() const { return alarm_; }
  QComboBox* Sensitivity() const { return sensitivity_; }
  QPushButton* RefreshButton() const { return refresh_; }
  QPushButton* SaveButton() const { return save_; }
  const std::array<std::uint8_t, kShelterRecordSize>& Record() const { return record_; }

 private:
  void ShowRecord();

  std::array<std::uint8_t, kShelterRecordSize> record_{};
  QCheckBox* alarm_;
  QComboBox* sensitivity_;
  QPushButton* refresh_;
  QPushButton* save_;
};

}  // namespace palomer::config
