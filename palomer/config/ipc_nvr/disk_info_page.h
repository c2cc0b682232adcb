// CDlgDiskManageNVR: the NVR's first four disks, their state and, for a
// normal disk, total and free capacity in whole units of 2^30 bytes. It
// reads the 208-byte disk information (no size word: the request is 208 zero
// bytes) and writes nothing; a failed read keeps the rows and says so.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "config/page/ipc_config_page.h"
#include "config/page/record_page.h"
#include "devices/records/ipc_records.h"

class CLabel;
class QPushButton;
class QTreeWidget;

namespace palomer::config {

class CDlgDiskManageNVR : public RecordPage<CIpcConfigPage, records::ipc::NvrDiskInfo> {
  Q_OBJECT

 public:
  explicit CDlgDiskManageNVR(const PageContext& context, QWidget* parent = nullptr);

  // The record zeroed, the list emptied.
  void ResetRecords() override;

  QTreeWidget* List() const { return list_; }
  QPushButton* RefreshButton() const { return refresh_; }
  // "%uG" of a byte count.
  static QString CapacityText(std::uint64_t bytes);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The request is all zeros.
  int ReadRecordInto(records::ipc::NvrDiskInfo* copy) override;
  void ShowRecord() override;

 private:
  CLabel* title_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPushButton* refresh_ = nullptr;
};

}  // namespace palomer::config
