// CDlgVersionInfo: the read-only DVR page of the device's identity: device
// name, software version, release date and device identifier, read from the
// device information record on every load and Refresh. A failed read says
// so and leaves what the page showed.
#pragma once

#include "config/page/dvr_config_page.h"
#include "config/page/record_page.h"
#include "devices/records/dvr_records.h"

class QGroupBox;
class QLineEdit;

namespace palomer::config {

class CDlgVersionInfo : public RecordPage<CDvrConfigPage, records::dvr::DeviceInfo> {
  Q_OBJECT

 public:
  static constexpr int kIdName = 305, kIdSoftware = 309, kIdDate = 310, kIdDeviceId = 308;
  static constexpr int kIdRefresh = 225;

  explicit CDlgVersionInfo(const PageContext& context, QWidget* parent = nullptr);

  // -1 without a session, else Refresh's result: 0, or -1 (and
  // "IDS_GETDEVINFO") when the read failed.
  int LoadParams() override;

  QLineEdit* NameEdit() const { return edits_[0]; }
  QLineEdit* SoftwareEdit() const { return edits_[1]; }
  QLineEdit* DateEdit() const { return edits_[2]; }
  QLineEdit* DeviceIdEdit() const { return edits_[3]; }
  QPushButton* RefreshButton() const { return refresh_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  int Refreshed(bool ok) override;

 private:
  void Place();

  CLabel* title_;
  QGroupBox* frame_;
  CLabel* labels_[4];
  QLineEdit* edits_[4];
  QPushButton* refresh_;
};

}  // namespace palomer::config
