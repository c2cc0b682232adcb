#include "core/device_manager/device_list_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ini/text_codec.h"

namespace palomer {
namespace {

template <std::size_t N>
void CopyText(char (&field)[N], std::string_view text) {
  const std::size_t n = platform::ini::Utf8CutLength(text, N - 1);
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), n);
}

template <std::size_t N>
std::string_view Text(const char (&field)[N]) {
  return {field, strnlen(field, N)};
}

constexpr std::uint32_t kModelSingleStreamAll = 0x01000402;
constexpr std::uint32_t kStreamSingleStreamAll = 0x04000009;
constexpr std::uint32_t kModelSingleStreamFrom5 = 0x01000401;
constexpr std::uint32_t kStreamSingleStreamFrom5 = 0x04000008;

_GroupInfo& AppendArea(DeviceLists& lists, std::int32_t has_parent, std::int32_t parent_id, std::string_view name) {
  auto area = std::make_unique<_GroupInfo>();
  area->id = ++lists.counters.area;
  CopyText(area->name, name);
  area->has_parent = has_parent;
  area->parent_id = parent_id;
  lists.areas.push_back(std::move(area));
  return *lists.areas.back();
}

// `area_id` and every area below it.
std::vector<std::int32_t> AreaBranch(const AreaList& areas, std::int32_t area_id) {
  std::vector<std::int32_t> branch{area_id};
  for (std::size_t i = 0; i < branch.size(); ++i) {
    for (const auto& a : areas)
      if (a && a->has_parent && a->parent_id == branch[i] &&
          std::find(branch.begin(), branch.end(), a->id) == branch.end())
        branch.push_back(a->id);
  }
  return branch;
}

}  // namespace

_GroupInfo& AddProject(DeviceLists& lists, std::string_view name) { return AppendArea(lists, 0, 0, name); }

_GroupInfo& AddArea(DeviceLists& lists, std::int32_t parent_id, std::string_view name) {
  return AppendArea(lists, 1, parent_id, name);
}

_devInfo* FindDevice(DeviceLists& lists, std::int32_t id) {
  for (auto& d : lists.devices)
    if (d && d->id == id) return d.get();
  return nullptr;
}

bool AreaNameExists(const DeviceLists& lists, std::string_view name) {
  return std::any_of(lists.areas.begin(), lists.areas.end(), [&](const auto& a) { return a && Text(a->name) == name; });
}

bool DeviceExists(const DeviceLists& lists, std::string_view text, int media_port, int command_port) {
  return std::any_of(lists.devices.begin(), lists.devices.end(), [&](const auto& d) {
    return d && Text(d->address) == text && d->media_port == media_port && d->command_port == command_port;
  });
}

void SetDeviceDisplay(_devInfo& device, std::string_view name) {
  std::string display(name);
  display += '(';
  display += Text(device.address);
  display += ')';
  CopyText(device.display, display);
}

std::unique_ptr<_devInfo> BuildDeviceEntry(DeviceLists& lists, std::int32_t area_id, const _SearchDeviceInfo& info,
                                           std::int32_t is_domain, std::string_view legacy_address,
                                           std::uint32_t legacy_address_value) {
  auto d = std::make_unique<_devInfo>();
  d->id = ++lists.counters.device;
  d->area_id = area_id;
  CopyText(d->address, info.address);
  CopyText(d->name, info.name);
  SetDeviceDisplay(*d, Text(d->name));
  d->command_port = static_cast<std::uint16_t>(info.command_port);
  d->media_port = static_cast<std::uint16_t>(info.media_port);
  d->user = info.user;
  d->password = info.password;
  d->is_domain = is_domain;
  CopyText(d->legacy_address, legacy_address);
  d->legacy_address_value = legacy_address_value;
  return d;
}

std::uint8_t SingleStreamFlag(std::uint32_t model_code, std::uint32_t stream_type_code, int index) {
  if (model_code == kModelSingleStreamAll && stream_type_code == kStreamSingleStreamAll) return 1;
  if (model_code == kModelSingleStreamFrom5 && stream_type_code == kStreamSingleStreamFrom5 && index >= 4) return 1;
  return 0;
}

void CreateChannelEntries(DeviceLists& lists, _devInfo& device, std::uint32_t model_code,
                          std::uint32_t stream_type_code) {
  const std::string display(Text(device.display));
  for (int i = 0; i < device.channel_count; ++i) {
    auto c = std::make_unique<_ChnlInfo>();
    c->id = ++lists.counters.channel;
    c->device_id = device.id;
    char text[160];
    std::snprintf(text, sizeof text, "%s_Ch%02d", display.c_str(), i + 1);
    CopyText(c->name, text);
    std::snprintf(text, sizeof text, "%s_Ch%02d", display.c_str(), static_cast<int>(c->id));
    CopyText(c->name2, text);
    c->channel = static_cast<std::uint8_t>(i);
    c->stream = 1;
    c->single_stream = device.kind == kDeviceKindDvr ? SingleStreamFlag(model_code, stream_type_code, i) : 0;
    c->device = &device;
    lists.channels.push_back(std::move(c));
  }
}

bool HasConnectedDevice(const AreaList& areas, const DeviceList& devices, std::int32_t area_id, bool whole_branch) {
  const std::vector<std::int32_t> branch = whole_branch ? AreaBranch(areas, area_id) : std::vector{area_id};
  return std::any_of(devices.begin(), devices.end(), [&](const auto& d) {
    return d && d->session && std::find(branch.begin(), branch.end(), d->area_id) != branch.end();
  });
}

void RemoveDevice(DeviceList& devices, ChannelList& channels, std::int32_t device_id, const SessionCloser& close) {
  const auto it = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d && d->id == device_id; });
  if (it == devices.end()) return;
  if ((*it)->session && close) close(**it);
  std::erase_if(channels, [&](const auto& c) { return !c || c->device_id == device_id; });
  std::erase_if(devices, [&](const auto& d) { return !d || d->id == device_id; });
}

void RemoveArea(AreaList& areas, DeviceList& devices, ChannelList& channels, std::int32_t area_id,
                const SessionCloser& close) {
  const std::vector<std::int32_t> branch = AreaBranch(areas, area_id);
  std::vector<std::int32_t> below;
  for (const auto& d : devices)
    if (d && std::find(branch.begin(), branch.end(), d->area_id) != branch.end()) below.push_back(d->id);
  for (const std::int32_t id : below) RemoveDevice(devices, channels, id, close);
  std::erase_if(areas, [&](const auto& a) { return !a || std::find(branch.begin(), branch.end(), a->id) != branch.end(); });
}

}  // namespace palomer
