#include "config/ipc_nvr/disk_info_page.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include "ui/label.h"

namespace palomer::config {
namespace {

constexpr int kDisks = 4;
constexpr std::size_t kTotalOffset = 12;
constexpr std::size_t kFreeOffset = 76;
constexpr std::uint8_t kStateNormal = 2;

std::uint64_t U64At(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

CDlgDiskManageNVR::CDlgDiskManageNVR(const PageContext& context, QWidget* parent)
    : CIpcConfigPage(context, parent), title_(nullptr), list_(new QTreeWidget(this)), refresh_(nullptr) {
  SetSwallowKeys(true);
  resize(800, 700);
  title_ = AddLabel("IDS_STR_DISKLISTINFO", QRect());
  title_->setGeometry(80, 70, 245, 30);
  list_->setGeometry(80, 100, 660, 225);
  refresh_ = AddButton("IDS_CHLREFRESH", QRect());
  refresh_->setGeometry(628, 517, 90, 30);
  refresh_->setObjectName(QStringLiteral("refresh"));
  connect(refresh_, &QPushButton::clicked, this, [this] { Refresh(); });

  list_->setRootIsDecorated(false);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setIconSize(QSize(20, 20));
  list_->setStyleSheet(QStringLiteral("QTreeWidget { background: rgb(34,60,83); color: rgb(198,197,200); }"));
  QFont font(QStringLiteral("MS Shell Dlg"));
  font.setPixelSize(20);
  font.setWeight(QFont::Black);
  list_->setFont(font);
  list_->setColumnCount(5);
  list_->setHeaderLabels({QString(), Text("IDS_STR_DISKNUMBER"), Text("IDS_STR_DISKSTATE"),
                          Text("IDS_STR_DISKTOTALSIZE"), Text("IDS_STR_DISKFREESIZE")});
  const int widths[] = {0, 100, 180, 180, 190};
  for (int c = 0; c < 5; ++c) list_->setColumnWidth(c, widths[c]);
  list_->header()->setSectionResizeMode(0, QHeaderView::Fixed);
}

void CDlgDiskManageNVR::resizeEvent(QResizeEvent* event) {
  // The controls keep the places they were given; only the page moves.
  QWidget::resizeEvent(event);
}

QString CDlgDiskManageNVR::CapacityText(std::uint64_t bytes) {
  return QStringLiteral("%1G").arg(static_cast<std::uint32_t>(bytes >> 30));
}

const char* CDlgDiskManageNVR::StateKey(std::uint8_t state) {
  switch (state) {
    case 1: return "IDS_STR_DISK_NOFORMAT";
    case 2: return "IDS_STR_DISK_NORMAL";
    case 3: return "IDS_STR_DISK_BAD";
    default: return "IDS_STR_DISK_NONE";
  }
}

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
  for (int i = 0; i < kDisks; ++i) {
    delete list_->takeTopLevelItem(i);
    auto* row = new QTreeWidgetItem;
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Unchecked);
    const std::uint8_t state = record_[static_cast<std::size_t>(i)];
    row->setText(1, QString::number(i + 1));
    row->setText(2, Text(StateKey(state)));
    if (state == kStateNormal) {
      row->setText(3, CapacityText(U64At(record_.data() + kTotalOffset + 8 * i)));
      row->setText(4, CapacityText(U64At(record_.data() + kFreeOffset + 8 * i)));
    }
    list_->insertTopLevelItem(i, row);
  }
}

}  // namespace palomer::config
