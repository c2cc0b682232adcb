// The device directory windows look devices up in: the lists of areas, devices
// and channels, a channel entry by key, the device of a channel, and the
// device tree that shows them. DeviceListDirectory (device_list_directory.h)
// implements it; window tests use a small fake.
#pragma once

namespace palomer {

struct DeviceLists;
struct _ChnlInfo;
struct _devInfo;

class DeviceDirectory {
 public:
  virtual ~DeviceDirectory() = default;

  virtual DeviceLists& Lists() = 0;
  // The channel entry of a key (none for a negative or unknown key) and the
  // device entry of a channel entry.
  virtual _ChnlInfo* FindChannelByKey(int key) const = 0;
  virtual _devInfo* FindDeviceOfChannel(const _ChnlInfo* channel) const = 0;
  // Refills the device tree from the lists.
  virtual void ReloadDeviceTree() = 0;
  // Refreshes one page of the side panel's trees (kind as the tree knows it).
  virtual void RefreshTree(int kind) = 0;
  // Selects, in the visible tree page, the channel of the selected window.
  virtual void SyncTreeToSelectedWindow() = 0;
};

}  // namespace palomer
