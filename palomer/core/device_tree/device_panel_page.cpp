/*
 * Builds the device page over the directory's own lists, so page and directory work on the same
 * entries, and passes the tree's drops and context menu to the host.
 */
#include "core/device_tree/device_panel_page.h"

#include "core/device_tree/device_list_directory.h"
#include "core/device_tree/device_tree_ctrl.h"
#include "core/device_tree/page_device.h"

namespace palomer {

DevicePanelPage::DevicePanelPage(DeviceListDirectory& directory, DevicePageHost& host, QSize screen)
    : directory_(directory), host_(host), screen_(screen) {}

QString DevicePanelPage::Title() const { return host_.LangText("IDS_DEVICE"); }

QWidget* DevicePanelPage::Create(QWidget* parent) {
  auto* page = new CPageDevice(1.0, 1.0, parent);
  directory_.SetDevicePage(page);
  page->SetHost(&host_);
  page->OnInitDialog(screen_);
  CDoubleClkTreeCtrl* tree = page->Tree();
  DeviceLists& lists = directory_.Lists();
  tree->SetLists(&lists.areas, &lists.devices, &lists.channels);
  // The lambdas hold this pointer and not the page object, so the host has to outlive the tree.
  // With the tree as context, both connections end when it is destroyed.
  DevicePageHost* host = &host_;
  // A drop is handled once the drag has ended.
  QObject::connect(
      tree, &CDoubleClkTreeCtrl::treeDrop, tree,
      [host](std::uint32_t point, int kind) { host->OnDropTreeItem(point, kind); }, Qt::QueuedConnection);
  QObject::connect(tree, &CDoubleClkTreeCtrl::contextMenuAt, tree,
                   [host](const QPoint& at) { host->OnContextMenu(at); });
  return page;
}

}  // namespace palomer
