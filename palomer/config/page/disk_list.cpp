/*
 * Builds the disk list controls on a page and fills the list from one read of the disks.
 * AddDiskList comes first: the tree it returns has columns but no rows, and that tree is what
 * ShowDiskRows fills at each new read. The rows are made afresh each time, with the state text
 * looked up through DiskStateKey and the page's own texts.
 */
#include "config/page/disk_list.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include "config/page/config_page.h"
#include "ui/label.h"

namespace palomer::config {

DiskListControls AddDiskList(CConfigPage& page) {
  DiskListControls c;
  page.resize(800, 700);
  c.title = page.AddLabel("IDS_STR_DISKLISTINFO", QRect());
  c.title->setGeometry(80, 70, 245, 30);
  c.list = new QTreeWidget(&page);
  c.list->setGeometry(80, 100, 660, 225);
  c.refresh = page.AddButton("IDS_CHLREFRESH", QRect());
  c.refresh->setGeometry(628, 517, 90, 30);
  c.refresh->setObjectName(QStringLiteral("225"));

  QTreeWidget* list = c.list;
  list->setRootIsDecorated(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setIconSize(QSize(20, 20));
  list->setStyleSheet(QStringLiteral("QTreeWidget { background: rgb(34,60,83); color: rgb(198,197,200); }"));
  QFont font(QStringLiteral("MS Shell Dlg"));
  font.setPixelSize(20);
  font.setWeight(QFont::Black);
  list->setFont(font);
  list->setColumnCount(5);
  list->setHeaderLabels({QString(), page.Text("IDS_STR_DISKNUMBER"), page.Text("IDS_STR_DISKSTATE"),
                         page.Text("IDS_STR_DISKTOTALSIZE"), page.Text("IDS_STR_DISKFREESIZE")});
  // Columns 1 to 4 take 100 + 180 + 180 + 190 = 650 of the list's 660 pixels.
  const int widths[] = {0, 100, 180, 180, 190};
  for (int col = 0; col < 5; ++col) list->setColumnWidth(col, widths[col]);
  list->header()->setSectionResizeMode(0, QHeaderView::Fixed);
  return c;
}

const char* DiskStateKey(int state) {
  switch (state) {
    case 1: return "IDS_STR_DISK_NOFORMAT";
    case 2: return "IDS_STR_DISK_NORMAL";
    case 3: return "IDS_STR_DISK_BAD";
    default: return "IDS_STR_DISK_NONE";
  }
}

void ShowDiskRows(const CConfigPage& page, QTreeWidget* list, const DiskRows& rows,
                  QString (*capacity)(std::uint64_t bytes)) {
  if (!list) return;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    // On the first fill there is no item i, so this deletes null, which does nothing. Later it
    // frees the old row, which the tree stops owning once taken.
    delete list->takeTopLevelItem(i);
    auto* row = new QTreeWidgetItem;
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Unchecked);
    const DiskRow& disk = rows[static_cast<std::size_t>(i)];
    row->setText(1, QString::number(i + 1));
    row->setText(2, page.Text(DiskStateKey(disk.state)));
    // For other states the new item's capacity columns stay blank.
    if (disk.state == 2 && capacity) {
      row->setText(3, capacity(disk.total));
      row->setText(4, capacity(disk.free));
    }
    list->insertTopLevelItem(i, row);
  }
}

}  // namespace palomer::config
