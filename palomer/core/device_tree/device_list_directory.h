// DeviceListDirectory: the device directory of the running program. It
// holds the lists of areas, devices and channels with their counters and
// window assignment, reads list.dat at start (one that does not read whole
// is kept aside, the operator told what was recovered and offered the last
// good copy; one that cannot be read is told and left alone) and saves it
// keeping its last good copy (a save that fails is told, and tried again at
// the next save), looks entries up, and
// keeps the device page's tree in step with the lists. What lies above this
// folder comes in as calls: the area page's tree and the channel of the
// selected live-view window.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/device_tree/device_directory.h"
#include "core/device_tree/device_list_file.h"
#include "core/users/save_failure_notice.h"

class CDoubleClkTreeCtrl;
class CPageDevice;
class QString;
class QWidget;

namespace palomer {

class DeviceSession;
class OperatorContext;

class DeviceListDirectory : public DeviceDirectory {
 public:
  struct Calls {
    std::function<void()> refresh_area_tree;    // the area page's tree (kind 2)
    std::function<int()> selected_channel_key;  // of the selected live-view window; -1 for none
    std::function<void(const QString&)> show_notice;  // a line in the notice window
  };

  DeviceListDirectory();
  ~DeviceListDirectory() override;
  DeviceListDirectory(const DeviceListDirectory&) = delete;
  DeviceListDirectory& operator=(const DeviceListDirectory&) = delete;

  void SetCalls(Calls calls) { calls_ = std::move(calls); }
  // The side panel's device page, whose tree shows the lists (not owned).
  void SetDevicePage(CPageDevice* page) { device_page_ = page; }
  CPageDevice* DevicePage() const { return device_page_; }
  CDoubleClkTreeCtrl* DeviceTree() const;

  // Reads list.dat (over `parent` when the operator must be told); true
  // when there was one. The operator is told over `parent` of later saves
  // that fail too.
  bool Load(const OperatorContext& context, QWidget* parent);
  // Saves list.dat now (atomically, keeping the last good copy). After a
  // start that left list.dat as it was (it could not be read, or the
  // operator declined the last good copy of a damaged one) nothing is
  // written until the operator changes the areas, devices or channels. A
  // save that fails is told: in a message box the first time, in the
  // notice window and log.txt each time; at exit (`when`), where nothing
  // saves again, the text says the changes are lost instead of promising a
  // later save. Where the run has its data folder's saves, the file is
  // written and flushed off the window's thread, beside a save of it
  // given before, and the newest wins; `told` then gets the result when it
  // comes (at once otherwise), and a save of what was last given is not
  // given again. A save at exit that fails is tried again by the stop's
  // later save of the wall: it is told by TellFailureLeftAtExit only when
  // no save came after it. False when the save was refused at once.
  bool Save(SaveFailureNotice::When when = SaveFailureNotice::When::kDuringRun,
            std::function<void(bool saved)> told = {});
  // At the stop's end: tells the failure of the last save at exit, when
  // it failed and nothing saved the file after it.
  void TellFailureLeftAtExit();
  void TieChannelsToDevices() { lists_.TieChannelsToDevices(); }

  DeviceLists& Lists() override { return lists_; }
  _ChnlInfo* FindChannelByKey(int key) const override;
  _devInfo* FindDeviceOfChannel(const _ChnlInfo* channel) const override;
  _devInfo* FindDeviceBySession(const DeviceSession* session) const;

  // Refills the device tree from the lists, every top item open.
  void ReloadDeviceTree() override;
  // 0 or 1 rebuild the device page's tree, 2 the area page's (low 8 bits).
  void RefreshTree(int kind) override;
  // Selects, in the visible device tree, the selected window's channel.
  void SyncTreeToSelectedWindow() override;

 private:
  DeviceLists lists_;
  Calls calls_;
  // The bytes of the last save given off the window's thread.
  std::optional<std::string> given_;
  // Results of saves that come after this is gone are dropped.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  CPageDevice* device_page_ = nullptr;
  const OperatorContext* context_ = nullptr;
  QWidget* parent_ = nullptr;
  // The records as the start left them, while list.dat is left as it was.
  std::optional<std::string> left_as_read_;
  SaveFailureNotice not_saved_{"IDS_MSGFILESAVERETRY"};
  // The failure of the last save at exit, while no save came after it.
  std::optional<std::string> failed_at_exit_;
};

}  // namespace palomer
