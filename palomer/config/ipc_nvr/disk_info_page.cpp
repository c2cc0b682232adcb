/*
 * Shows the NVR's disk record as rows in a list. Refresh reads the record through ReadRecordInto,
 * and ShowRecord turns its parallel arrays into rows. ResetRecords empties both the record and the
 * list.
 */
#include "config/ipc_nvr/disk_info_page.h"

#include <QPushButton>
#include <QTreeWidget>

#include "config/page/disk_list.h"
#include "ui/label.h"

namespace palomer::config {

CDlgDiskManageNVR::CDlgDiskManageNVR(const PageContext& context, QWidget* parent)
    : RecordPage(context, parent) {
  SetSwallowKeys(true);
  const DiskListControls c = AddDiskList(*this);
  title_ = c.title;
  list_ = c.list;
  refresh_ = c.refresh;
  refresh_->setObjectName(QStringLiteral("refresh"));
  connect(refresh_, &QPushButton::clicked, this, [this] { Refresh(); });
}

void CDlgDiskManageNVR::resizeEvent(QResizeEvent* event) {
  // The controls keep the places they were given; only the page moves.
  QWidget::resizeEvent(event);
}

// The shift drops the remainder, so capacities round down: 5000000000 bytes is 4.66 units and
// shows as "4G".
QString CDlgDiskManageNVR::CapacityText(std::uint64_t bytes) {
  return QStringLiteral("%1G").arg(static_cast<std::uint32_t>(bytes >> 30));
}

void CDlgDiskManageNVR::ResetRecords() {
  RecordPage::ResetRecords();
  list_->clear();
}

int CDlgDiskManageNVR::ReadRecordInto(records::ipc::NvrDiskInfo* copy) {
  *copy = {};
  return ReadInto(copy);
}

void CDlgDiskManageNVR::ShowRecord() {
  const records::ipc::NvrDiskInfo& r = Record();
  DiskRows rows;
  // DiskRows sets the count, so the record's three arrays must be at least that long.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = {r.state[i], r.total[i], r.free[i]};
  ShowDiskRows(*this, list_, rows, &CapacityText);
}

}  // namespace palomer::config
