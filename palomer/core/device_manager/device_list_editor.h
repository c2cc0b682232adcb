// The changes the device manager makes to the device tree's lists: new
// projects, areas, devices and their channels, the name and address tests,
// and removing a device or an area branch with everything below it. Entries
// are owned by the lists; identifiers come from the lists' counters. No
// windows here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/device_tree/device_list_file.h"
#include "core/device_manager/search_device_info.h"

namespace palomer {

// Ends a device's session the way its kind ends it (and clears the links
// to it); the removal functions call it for a device that is still
// connected.
using SessionCloser = std::function<void(_devInfo& device)>;

// A new project (top level) or an area below `parent_id`, appended to the
// area list; its identifier is the area counter + 1.
_GroupInfo& AddProject(DeviceLists& lists, std::string_view name);
_GroupInfo& AddArea(DeviceLists& lists, std::int32_t parent_id, std::string_view name);

_devInfo* FindDevice(DeviceLists& lists, std::int32_t id);

// Any project or area whose name equals `name` exactly.
bool AreaNameExists(const DeviceLists& lists, std::string_view name);
// Any device whose address equals `text` exactly and whose two ports are
// the given ones.
bool DeviceExists(const DeviceLists& lists, std::string_view text, int media_port, int command_port);

// "name(address)" cut to the display field.
void SetDeviceDisplay(_devInfo& device, std::string_view name);

// A device entry for `area_id` from the operator's values (not yet in the
// device list): identifier = device counter + 1 (the counter advances even
// when the entry is later dropped), texts cut to their fields without
// splitting a character, no session.
std::unique_ptr<_devInfo> BuildDeviceEntry(DeviceLists& lists, std::int32_t area_id, const _SearchDeviceInfo& info,
                                           std::int32_t is_domain, std::string_view legacy_address,
                                           std::uint32_t legacy_address_value);

// Whether channel `index` of a DVR of that model and stream type carries a
// single stream.
std::uint8_t SingleStreamFlag(std::uint32_t model_code, std::uint32_t stream_type_code, int index);
// Appends the device's channel_count channel entries ("<display>_ChNN",
// sub stream) to the channel list.
void CreateChannelEntries(DeviceLists& lists, _devInfo& device, std::uint32_t model_code,
                          std::uint32_t stream_type_code);

using AreaList = std::vector<std::unique_ptr<_GroupInfo>>;
using DeviceList = std::vector<std::unique_ptr<_devInfo>>;
using ChannelList = std::vector<std::unique_ptr<_ChnlInfo>>;

// Whether a device directly in area `area_id`, or (with `whole_branch`) in
// any area below it, is connected.
bool HasConnectedDevice(const AreaList& areas, const DeviceList& devices, std::int32_t area_id, bool whole_branch);

// Removes a device with its channels from the lists; a connected device's
// session is ended first through `close`.
void RemoveDevice(DeviceList& devices, ChannelList& channels, std::int32_t device_id, const SessionCloser& close);
// Removes an area with its sub-areas, their devices and channels.
void RemoveArea(AreaList& areas, DeviceList& devices, ChannelList& channels, std::int32_t area_id,
                const SessionCloser& close);

}  // namespace palomer
