// CDlgShelterIpc: the camera's video cover alarm (the alarm raised when the
// picture is covered): on or off and its sensitivity, in the video cover
// record of channel 0. The record is written back whole, so the bytes the
// page does not show go back as the camera gave them; with no sensitivity
// selected the field goes back as read. A failed read keeps what the page
// showed and fails the load.
#pragma once

#include "config/page/ipc_config_page.h"
#include "config/page/record_page.h"
#include "devices/records/ipc_records.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace palomer::config {

class CDlgShelterIpc : public RecordPage<CIpcConfigPage, records::ipc::ShelterCfg> {
  Q_OBJECT

 public:
  explicit CDlgShelterIpc(const PageContext& context, QWidget* parent = nullptr);

  // -1 without a session, else Refresh's result.
  int LoadParams() override;
  void Save() { SaveFromControls(); }

  QCheckBox* AlarmBox() const { return alarm_; }
  QComboBox* Sensitivity() const { return sensitivity_; }

 protected:
  // 0 after a good read, -1 after a failed one.
  int Refreshed(bool ok) override;

 private:
  QCheckBox* alarm_;
  QComboBox* sensitivity_;
  QPushButton* refresh_;
  QPushButton* save_;
};

}  // namespace palomer::config
