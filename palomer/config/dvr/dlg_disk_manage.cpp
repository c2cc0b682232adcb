/*
 * Fills a tree list from the page's disk record, one row per bay. The controls come from a shared
 * builder, so this page only names them and connects Refresh; ShowRecord turns the record into
 * rows and hands them on with CapacityText as the function that words a size.
 */
#include "config/dvr/dlg_disk_manage.h"

#include <QPushButton>
#include <QTreeWidget>

#include "config/page/disk_list.h"
#include "ui/label.h"

namespace palomer::config {

CDlgDiskManage::CDlgDiskManage(const PageContext& context, QWidget* parent) : RecordPage(context, parent) {
  SetSwallowKeys(true);
  const DiskListControls c = AddDiskList(*this);
  title_ = c.title;
  title_->setObjectName(QString::number(kIdTitle));
  list_ = c.list;
  list_->setObjectName(QString::number(kIdList));
  refresh_ = c.refresh;
  refresh_->setObjectName(QString::number(kIdRefresh));
  connect(refresh_, &QPushButton::clicked, this, [this] { Refresh(); });
}

void CDlgDiskManage::resizeEvent(QResizeEvent* event) {
  // The controls keep their fixed places; the row of the other DVR pages
  // is not placed here.
  QWidget::resizeEvent(event);
}

QString CDlgDiskManage::CapacityText(std::uint64_t bytes) {
  // Integer division drops the remainder: 1999999999 bytes gives 1G and 999999999 gives 0G.
  return QStringLiteral("%1G").arg(static_cast<std::uint32_t>(bytes / 1000000000ull));
}

void CDlgDiskManage::ResetRecords() {
  RecordPage::ResetRecords();
  list_->clear();
}

void CDlgDiskManage::ShowRecord() {
  const records::dvr::HddInfo& r = Record();
  DiskRows rows;
  for (std::size_t n = 0; n < rows.size(); ++n) rows[n] = {r.state[n], r.total[n], r.free[n]};
  ShowDiskRows(*this, list_, rows, &CapacityText);
}

}  // namespace palomer::config
