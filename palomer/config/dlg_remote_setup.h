// CDlgRemoteSetup: the remote configuration window. A modal dialog with the
// tree of areas and devices on the left and the page tab control on the
// right; it shows the page set of the selected device (DVR, camera or NVR,
// by the session's library and kind code), makes every page of its page
// table hidden inside the page area, hands a page the selected session and
// loads it the first time its tab is shown for that device. A device that
// is not connected gets a note over the page area saying so; one that did
// not answer a page's load in time is named in the load's warning.
//
// It takes the operator's context (texts) and the area and device lists
// (not owned); it owns the pages and the worker thread their device calls
// run on, and no device state. Closing sends nothing to the devices.
// Escape and the close box close it also while a page's calls run (other
// input is held until the calls are over): the window hides at once, the
// calls not yet made are not made, no message box follows, the input held
// for the window is dropped, and the wait that ran the calls returns once
// the call under way is back, within its time-out.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/page/call_worker.h"
#include "config/page_table.h"
#include "core/device_tree/device_tree_base.h"

class CDevice;
class CDeviceIpcam;
class CIndexTreeCtrl_C;
class QLabel;

namespace palomer {
class OperatorContext;
}

namespace palomer::config {

class CConfigPage;
class PageTabs;

class CDlgRemoteSetup : public QDialog {
  Q_OBJECT

 public:
  using AreaList = DeviceTreeBase::AreaList;
  using DeviceList = DeviceTreeBase::DeviceList;

  CDlgRemoteSetup(const OperatorContext& op, AreaList* areas, DeviceList* devices,
                  const PageTable& table = DefaultPageTable(), QWidget* parent = nullptr,
                  const ScramblerSettings& scrambler = {}, const PageSettings& settings = {});
  ~CDlgRemoteSetup() override;

  // ---- what the window shows (for its owner and tests)
  PageTabs* Tabs() const { return tabs_; }
  // The note shown while the selected device is not connected.
  QLabel* NotConnectedNote() const { return not_connected_; }
  CIndexTreeCtrl_C* Tree() const { return tree_; }
  int PageSet() const { return set_; }
  // The page that fills a tab of a set (null for none), and the page the
  // tab's slot holds once loaded for the current device.
  CConfigPage* TabPage(int set, int tab) const;
  CConfigPage* SlotPage(int set, int tab) const;
  bool Loaded(int set, int tab) const;
  const std::vector<CConfigPage*>& AllPages() const { return pages_; }
  CallWorker& Worker() { return worker_; }

  // ---- the window's routines
  void OnTvnSelchangedDeviceTree();
  void OnTcnSelchangePageTab();
  void SelectDvrPage(int tab);
  void HideAllPages();

  // Leaves the window: no device call is made from now on until it is
  // shown again.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowSetPage(int set);
  void LoadPage(int set, int tab);
  void InsertCaptions(int set);
  void SelectDevice(_devInfo* device);
  // Empties the slots and flags of a set and resets its pages.
  void ForgetSet(int set);
  void OnPageNotice(int code);
  DeviceSession* SessionOfSet(int set) const;
  // Shows over the page area that `device` is not connected; null hides it.
  void ShowNotConnected(const _devInfo* device);

  const OperatorContext& op_;
  const PageTable table_;
  CallWorker worker_;
  CIndexTreeCtrl_C* tree_;
  PageTabs* tabs_;
  QLabel* not_connected_;
  std::vector<CConfigPage*> pages_;  // in the order made
  std::array<std::array<CConfigPage*, kSlotCount>, kSetCount> tab_pages_{};
  std::array<std::array<CConfigPage*, kSlotCount>, kSetCount> slots_{};
  std::array<std::array<bool, kSlotCount>, kSetCount> loaded_{};
  CDevice* dvr_session_ = nullptr;
  CDeviceIpcam* ipc_session_ = nullptr;
  int set_ = kSetDvr;
  std::uint32_t user_level_ = 0;
  std::string selected_;  // the selected device's name and address
};

}  // namespace palomer::config
