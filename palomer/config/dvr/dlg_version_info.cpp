/*
 * Shows four texts from the device information record in read-only edits. The constructor builds
 * the rows from kShown and binds each edit to its record field; after a read, Refreshed either
 * reports the failure or fills the edits through ShowRecord. Place computes the whole layout from
 * the page size and runs again on each resize.
 */
#include "config/dvr/dlg_version_info.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "ui/label.h"

namespace palomer::config {
namespace {

using records::dvr::DeviceInfo;

// The rows shown, in their order.
struct Shown {
  int label_id;
  const char* key;
  int edit_id;
};
// The row number ties this table to edits_, to the field bindings in the constructor and to the
// accessors such as NameEdit, so reordering rows means changing those too.
constexpr Shown kShown[4] = {
    {559, "IDS_DEVICENAME", CDlgVersionInfo::kIdName},
    {564, "IDS_SOFTWAREVERSION", CDlgVersionInfo::kIdSoftware},
    {563, "IDS_RELEASEDATE", CDlgVersionInfo::kIdDate},
    {562, "IDS_DEVICEID", CDlgVersionInfo::kIdDeviceId},
};

}  // namespace

CDlgVersionInfo::CDlgVersionInfo(const PageContext& context, QWidget* parent) : RecordPage(context, parent) {
  title_ = AddLabel("IDS_VERSION", QRect());
  title_->setObjectName(QStringLiteral("557"));
  frame_ = new QGroupBox(this);
  frame_->setObjectName(QStringLiteral("558"));
  frame_->lower();
  for (int i = 0; i < 4; ++i) {
    labels_[i] = AddLabel(kShown[i].key, QRect());
    labels_[i]->setObjectName(QString::number(kShown[i].label_id));
    edits_[i] = new QLineEdit(this);
    edits_[i]->setObjectName(QString::number(kShown[i].edit_id));
    edits_[i]->setReadOnly(true);
  }
  fields_.Text<&DeviceInfo::name>(edits_[0]);
  fields_.Text<&DeviceInfo::software>(edits_[1]);
  fields_.Text<&DeviceInfo::release_date>(edits_[2]);
  fields_.Text<&DeviceInfo::device_id>(edits_[3]);
  refresh_ = new QPushButton(Text("IDS_CHLREFRESH"), this);
  refresh_->setObjectName(QString::number(kIdRefresh));
  refresh_->setAutoDefault(false);
  SetSwallowKeys(true);
  connect(refresh_, &QPushButton::clicked, this, [this] { Refresh(); });
  // Comes last, because Place dereferences the widget pointers, which have no initial value.
  Place();
}

int CDlgVersionInfo::LoadParams() {
  if (!OpenSession()) return -1;
  return Refresh();
}

int CDlgVersionInfo::Refreshed(bool ok) {
  if (!ok) {
    Message("IDS_GETDEVINFO");
    return -1;
  }
  ShowRecord();
  return 0;
}

void CDlgVersionInfo::resizeEvent(QResizeEvent* event) {
  CDvrConfigPage::resizeEvent(event);
  Place();
}

void CDlgVersionInfo::Place() {
  // Captions from x 80 to (width / 15) x 4 + 80; edits from 20 past their
  // end, 380 wide; rows 28 apart below the title.
  const int w = width();
  // Integer division comes first: a width of 800 gives 53 x 4 + 80 = 292, so captions are 212 wide
  // and the edits run from 312 to 692.
  const int label_end = w / 15 * 4 + 80;
  const int first_row = 50 + 28 + 12;
  title_->setGeometry(80, 50, label_end - 80, 20);
  frame_->setGeometry(72, 50 + 28 - 8, w - 80, 220);
  for (int i = 0; i < 4; ++i) {
    const int y = first_row + 28 * i;
    labels_[i]->setGeometry(80, y, label_end - 80, 20);
    edits_[i]->setGeometry(label_end + 20, y, 380, 20);
  }
  refresh_->setGeometry(w / 5 * 3 + 194, height() - 58, 90, 30);
}

}  // namespace palomer::config
