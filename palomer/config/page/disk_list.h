// The disk list that the DVR and NVR disk pages share: the title label, the
// four-row list in the house colours and its Refresh button at their fixed
// places, and the rows of one read (number, state, and for a normal disk its
// total and free capacity in the unit the page's device counts in).
#pragma once

#include <QString>
#include <array>
#include <cstdint>

class CLabel;
class QPushButton;
class QTreeWidget;

namespace palomer::config {

class CConfigPage;

struct DiskRow {
  int state = 0;  // 1 not formatted, 2 normal, 3 bad, other: no disk
  std::uint64_t total = 0;
  std::uint64_t free = 0;
};
using DiskRows = std::array<DiskRow, 4>;

struct DiskListControls {
  CLabel* title = nullptr;
  QTreeWidget* list = nullptr;
  QPushButton* refresh = nullptr;
};

// Sizes the page to 800 x 700 and puts the controls on it.
DiskListControls AddDiskList(CConfigPage& page);

// The language key of a disk state.
const char* DiskStateKey(int state);

// Replaces rows 0..3 with the disks of `rows`; the capacity columns only for
// a normal disk, written by `capacity`.
void ShowDiskRows(const CConfigPage& page, QTreeWidget* list, const DiskRows& rows,
                  QString (*capacity)(std::uint64_t bytes));

}  // namespace palomer::config
