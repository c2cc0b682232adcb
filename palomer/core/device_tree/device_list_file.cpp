#include "core/device_tree/device_list_file.h"

#include <algorithm>
#include <map>
#include <set>
#include <type_traits>

#include "base_services/le_bytes.h"
#include "base_services/state_file.h"
#include "files/atomic_file.h"

namespace palomer {

DeviceLists::DeviceLists() {
  // A window no record of the file names shows nothing.
  for (std::size_t i = 0; i < windows.size(); ++i) {
    windows[i] = WndAssignRecord{};
    windows[i].window = static_cast<std::int32_t>(i);
    windows[i].channel_id = -1;
  }
}

void DeviceLists::TieChannelsToDevices() {
  for (auto& c : channels) {
    if (!c) continue;
    for (auto& d : devices) {
      if (d && d->id == c->device_id) {
        c->device = d.get();
        break;
      }
    }
  }
}

namespace {

// The identifiers of a list's entries from `from` on; false when one is
// used twice.
template <typename List>
bool IdsOf(const List& list, std::size_t from, std::set<std::int32_t>* ids) {
  for (std::size_t i = from; i < list.size(); ++i)
    if (!ids->insert(list[i]->id).second) return false;
  return true;
}

// Whether the entries read from one file, those from the given positions
// on, hold together as the program keeps them: identifiers used once, an
// area's parent, a device's area and a channel's device among them, and
// each device with as many channels as it counts.
bool RecordsAgree(const DeviceLists& l, std::size_t areas, std::size_t devices, std::size_t channels) {
  std::set<std::int32_t> area_ids, device_ids, channel_ids;
  if (!IdsOf(l.areas, areas, &area_ids) || !IdsOf(l.devices, devices, &device_ids) ||
      !IdsOf(l.channels, channels, &channel_ids))
    return false;
  for (std::size_t i = areas; i < l.areas.size(); ++i) {
    const _GroupInfo& a = *l.areas[i];
    if (a.has_parent && (a.parent_id == a.id || !area_ids.count(a.parent_id))) return false;
  }
  std::map<std::int32_t, std::size_t> counted;
  for (std::size_t i = channels; i < l.channels.size(); ++i) {
    if (!device_ids.count(l.channels[i]->device_id)) return false;
    ++counted[l.channels[i]->device_id];
  }
  for (std::size_t i = devices; i < l.devices.size(); ++i) {
    const _devInfo& d = *l.devices[i];
    if (!area_ids.count(d.area_id)) return false;
    const auto n = counted.find(d.id);
    if ((n == counted.end() ? 0 : n->second) != d.channel_count) return false;
  }
  return true;
}

// Drops the entries whose identifier an earlier one of the list took.
template <typename List>
void DropRepeatedIds(List& list, std::set<std::int32_t>* ids) {
  std::erase_if(list, [ids](const auto& entry) { return !ids->insert(entry->id).second; });
}

}  // namespace

bool ParseDeviceList(std::string_view bytes, DeviceLists* lists) {
  const std::size_t first_area = lists->areas.size(), first_device = lists->devices.size(),
                    first_channel = lists->channels.size();
  // The window records read since the last other record, and whether each
  // stood at its own index.
  int windows = 0;
  bool windows_in_place = true;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::int32_t max_area = -1, max_device = -1, max_channel = -1;
  std::size_t pos = 0;
  bool whole = size > 0;
  while (size - pos >= kListHeaderSize) {
    const unsigned char* h = data + pos;
    pos += kListHeaderSize;
    if (le::Get32(h) != kListMagic) {
      whole = false;
      continue;
    }
    const std::uint16_t type = le::Get16(h + 4);
    const std::uint16_t length = le::Get16(h + 6);
    const unsigned char* body = data + pos;
    const std::size_t left = size - pos;
    // Reads one record body into a new entry of `list`; false when cut short.
    auto take = [&](auto& list, std::size_t record_size, auto decode, std::int32_t* max_id) {
      if (left < record_size) return false;
      auto r = std::make_unique<typename std::decay_t<decltype(list)>::value_type::element_type>();
      decode(body, r.get());
      *max_id = std::max(*max_id, r->id);
      list.push_back(std::move(r));
      pos += record_size;
      return true;
    };
    bool taken = true;
    if (type != kRecordWindow) windows = 0;
    if (type == kRecordArea && length == kAreaRecordSize) {
      taken = take(lists->areas, kAreaRecordSize, DecodeArea, &max_area);
    } else if (type == kRecordDevice && length == kDeviceRecordSize) {
      taken = take(lists->devices, kDeviceRecordSize, DecodeDevice, &max_device);
    } else if (type == kRecordChannel && length == kChannelRecordSize) {
      taken = take(lists->channels, kChannelRecordSize, DecodeChannel, &max_channel);
    } else if (type == kRecordWindow && length == kWindowRecordSize) {
      taken = left >= kWindowRecordSize;
      if (taken) {
        WndAssignRecord w;
        DecodeWindow(body, &w);
        if (w.window != windows++) windows_in_place = false;
        if (w.window >= 0 && w.window < kVideoWindowCount) {
          lists->windows[static_cast<std::size_t>(w.window)] = w;
          lists->device_page_mode = true;
        }
        pos += kWindowRecordSize;
      }
    } else {
      // Only its header was consumed; the next 8 bytes are the next header.
      whole = false;
    }
    // A body cut short by the end is dropped and ends the file.
    if (!taken) {
      whole = false;
      break;
    }
  }
  // A tail shorter than a header.
  if (pos != size) whole = false;
  // A saved list ends with its 64 window records in window order: a file
  // cut at a record boundary lacks them, or some of them.
  if (windows != kVideoWindowCount || !windows_in_place) whole = false;
  if (whole && !RecordsAgree(*lists, first_area, first_device, first_channel)) whole = false;
  lists->counters.device = max_device;
  lists->counters.channel = max_channel;
  lists->counters.area = max_area;
  lists->counters.group = -1;
  return whole;
}

void KeepWhatHoldsTogether(DeviceLists* lists) {
  DeviceLists& l = *lists;
  std::erase(l.areas, nullptr);
  std::erase(l.devices, nullptr);
  std::erase(l.channels, nullptr);
  std::set<std::int32_t> area_ids, device_ids, channel_ids;
  DropRepeatedIds(l.areas, &area_ids);
  DropRepeatedIds(l.devices, &device_ids);
  DropRepeatedIds(l.channels, &channel_ids);
  for (auto& a : l.areas) {
    if (a->has_parent && (a->parent_id == a->id || !area_ids.count(a->parent_id))) {
      a->has_parent = 0;
      a->parent_id = 0;
    }
  }
  std::erase_if(l.devices, [&](const auto& d) { return !area_ids.count(d->area_id); });
  std::map<std::int32_t, std::size_t> counted;
  for (const auto& d : l.devices) counted[d->id] = 0;
  // A device's channel count is one byte: channels past 255 cannot be counted.
  std::erase_if(l.channels, [&](const auto& c) {
    const auto n = counted.find(c->device_id);
    return n == counted.end() || ++n->second > 255;
  });
  for (auto& d : l.devices) d->channel_count = static_cast<std::uint8_t>(counted[d->id]);
}

bool DeviceListReadsWhole(std::string_view bytes) {
  DeviceLists scratch;
  return ParseDeviceList(bytes, &scratch);
}

bool LoadDeviceList(const std::string& path, DeviceLists* lists) {
  std::string bytes;
  if (!ReadFileBytes(path, &bytes)) return false;
  if (!ParseDeviceList(bytes, lists)) KeepWhatHoldsTogether(lists);
  return true;
}

namespace {

// Appends one record, its header and its body, to `out`.
template <typename Encode>
void AppendRecord(std::string& out, std::uint16_t type, std::size_t length, Encode encode) {
  const std::size_t at = out.size();
  out.resize(at + kListHeaderSize + length);
  auto* p = reinterpret_cast<unsigned char*>(out.data()) + at;
  EncodeListHeader(type, static_cast<std::uint16_t>(length), p);
  encode(p + kListHeaderSize);
}

}  // namespace

std::string SerializeDeviceRecords(const DeviceLists& lists) {
  std::string out;
  for (const auto& c : lists.channels)
    if (c) AppendRecord(out, kRecordChannel, kChannelRecordSize, [&](unsigned char* p) { EncodeChannel(*c, p); });
  for (const auto& a : lists.areas)
    if (a) AppendRecord(out, kRecordArea, kAreaRecordSize, [&](unsigned char* p) { EncodeArea(*a, p); });
  for (const auto& d : lists.devices)
    if (d) AppendRecord(out, kRecordDevice, kDeviceRecordSize, [&](unsigned char* p) { EncodeDevice(*d, p); });
  return out;
}

std::string SerializeDeviceList(const DeviceLists& lists) {
  std::string out = SerializeDeviceRecords(lists);
  for (int i = 0; i < kVideoWindowCount; ++i) {
    WndAssignRecord w = lists.windows[static_cast<std::size_t>(i)];
    w.window = i;
    AppendRecord(out, kRecordWindow, kWindowRecordSize, [&](unsigned char* p) { EncodeWindow(w, p); });
  }
  return out;
}

bool SaveDeviceList(const std::string& path, const DeviceLists& lists, std::string* error) {
  return SaveDeviceListBytes(path, SerializeDeviceList(lists), error);
}

bool SaveDeviceListBytes(const std::string& path, std::string_view bytes, std::string* error,
                         const platform::files::ReplaceTurn* turn) {
  return platform::files::WriteFileAtomically(path, bytes, 0600, platform::files::ModePolicy::kAlways, error, turn);
}

bool SaveDeviceListKeepingLastGood(StateFileRegistry& files, const std::string& path, const DeviceLists& lists,
                                   std::string* error) {
  return SaveDeviceListBytesKeepingLastGood(files, path, SerializeDeviceList(lists), error);
}

bool SaveDeviceListBytesKeepingLastGood(StateFileRegistry& files, const std::string& path, std::string_view bytes,
                                        std::string* error, const platform::files::ReplaceTurn* turn) {
  return files.SaveKeepingLastGood(path, bytes, 0600, platform::files::ModePolicy::kAlways, DeviceListReadsWhole,
                                   error, turn);
}

}  // namespace palomer
