#include "config/dvr/dlg_disk_manage.h"

#include <QPushButton>
#include <QTreeWidget>

#include "XJ_VorEvi.h"
#include "config/page/disk_list.h"
#include "core/base/le_bytes.h"
#include "devices/dvr_session.h"
#include "ui/label.h"

namespace palomer::config {
namespace {

constexpr std::size_t kStateAt = 520, kTotalAt = 552, kFreeAt = 616;

std::uint64_t U64At(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(le::Get32(p)) | static_cast<std::uint64_t>(le::Get32(p + 4)) << 32;
}

}  // namespace

CDlgDiskManage::CDlgDiskManage(const PageContext& context, QWidget* parent) : CDvrConfigPage(context, parent) {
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
  return QStringLiteral("%1G").arg(static_cast<std::uint32_t>(bytes / 1000000000ull));
}

int CDlgDiskManage::LoadParams() {
  if (!Session()) return -1;
  Refresh();
  return 0;
}

void CDlgDiskManage::ResetRecords() {
  record_.fill(0);
  list_->clear();
}

int CDlgDiskManage::Refresh() {
  if (!Session()) return -1;
  QZ_ZOPT_HDD_INFO_S reply{};
  void* handle = Session()->GetLoginHandle();
  int result = -1;
  RunCalls([&] { result = QZ_ZOPT_DEV_GetHddInfo(handle, &reply); });
  if (result != 0) {
    Message("IDS_MSGREFRESHFAILED");
    return 0;
  }
  std::copy(reply.bytes, reply.bytes + kRecordBytes, record_.begin());
  ShowRecord();
  return 0;
}

void CDlgDiskManage::ShowRecord() {
  DiskRows rows;
  for (std::size_t n = 0; n < rows.size(); ++n)
    rows[n] = {le::GetS32(record_.data() + kStateAt + 4 * n), U64At(record_.data() + kTotalAt + 8 * n),
               U64At(record_.data() + kFreeAt + 8 * n)};
  ShowDiskRows(*this, list_, rows, &CapacityText);
}

}  // namespace palomer::config
