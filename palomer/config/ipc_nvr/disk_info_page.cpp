#include "config/ipc_nvr/disk_info_page.h"

#include <QPushButton>
#include <QTreeWidget>

#include "config/page/disk_list.h"
#include "ui/label.h"

namespace palomer::config {
namespace {

constexpr std::size_t kTotalOffset = 12;
constexpr std::size_t kFreeOffset = 76;

std::uint64_t U64At(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

CDlgDiskManageNVR::CDlgDiskManageNVR(const PageContext& context, QWidget* parent)
    : CIpcConfigPage(context, parent) {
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

QString CDlgDiskManageNVR::CapacityText(std::uint64_t bytes) {
  return QStringLiteral("%1G").arg(static_cast<std::uint32_t>(bytes >> 30));
}

const char* CDlgDiskManageNVR::StateKey(std::uint8_t state) { return DiskStateKey(state); }

int CDlgDiskManageNVR::LoadParams() {
  if (!TakeLoginHandle()) return -1;
  Refresh();
  return 0;
}

void CDlgDiskManageNVR::ResetRecords() {
  record_.fill(0);
  ClearRead();
  list_->clear();
}

void CDlgDiskManageNVR::Refresh() {
  if (!HasSession()) return;
  std::array<std::uint8_t, kNvrDiskInfoSize> reply{};
  std::vector<RecordCall> calls{{RecordCall::kGet, JW_NET_GET_NVR_DISK_INFO, reply.data(), kNvrDiskInfoSize}};
  if (Exchange(calls) != 0) {
    Message("IDS_MSGREFRESHFAILED");
    return;
  }
  record_ = reply;
  MarkRead();
  ShowRecord();
}

void CDlgDiskManageNVR::ShowRecord() {
  DiskRows rows;
  for (std::size_t i = 0; i < rows.size(); ++i)
    rows[i] = {record_[i], U64At(record_.data() + kTotalOffset + 8 * i), U64At(record_.data() + kFreeOffset + 8 * i)};
  ShowDiskRows(*this, list_, rows, &CapacityText);
}

}  // namespace palomer::config
