// CDlgDiskManage: the DVR page that lists the device's four disk bays, each
// with its state and, for a normal disk, total and free size in whole
// decimal gigabytes. It reads the disk information when first shown and on
// Refresh, and writes nothing; a failed read keeps the rows and says so.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "config/page/dvr_config_page.h"
#include "config/page/record_page.h"
#include "devices/records/dvr_records.h"

class CLabel;
class QPushButton;
class QTreeWidget;

namespace palomer::config {

class CDlgDiskManage : public RecordPage<CDvrConfigPage, records::dvr::HddInfo> {
  Q_OBJECT

 public:
  static constexpr int kIdList = 458, kIdTitle = 461, kIdRefresh = 225;

  explicit CDlgDiskManage(const PageContext& context, QWidget* parent = nullptr);

  // The record zeroed, the list emptied.
  void ResetRecords() override;

  QTreeWidget* List() const { return list_; }
  QPushButton* RefreshButtonCtl() const { return refresh_; }
  // "%uG" of a byte count in units of 10^9 bytes, rounded down.
  static QString CapacityText(std::uint64_t bytes);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void ShowRecord() override;

 private:
  CLabel* title_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPushButton* refresh_ = nullptr;
};

}  // namespace palomer::config
