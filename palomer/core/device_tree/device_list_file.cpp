#include "core/device_tree/device_list_file.h"

#include <algorithm>
#include <type_traits>

#include "core/base/le_bytes.h"
#include "core/base/state_file.h"
#include "files/atomic_file.h"

namespace palomer {

DeviceLists::DeviceLists() {
  for (std::size_t i = 0; i < windows.size(); ++i) windows[i] = WndAssignRecord{};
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

bool ParseDeviceList(std::string_view bytes, DeviceLists* lists) {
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
  lists->counters.device = max_device;
  lists->counters.channel = max_channel;
  lists->counters.area = max_area;
  lists->counters.group = -1;
  return whole;
}

bool DeviceListReadsWhole(std::string_view bytes) {
  DeviceLists scratch;
  return ParseDeviceList(bytes, &scratch);
}

bool LoadDeviceList(const std::string& path, DeviceLists* lists) {
  std::string bytes;
  if (!ReadFileBytes(path, &bytes)) return false;
  ParseDeviceList(bytes, lists);
  return true;
}

std::string SerializeDeviceList(const DeviceLists& lists) {
  std::string out;
  auto append = [&out](std::uint16_t type, std::size_t length, auto encode) {
    const std::size_t at = out.size();
    out.resize(at + kListHeaderSize + length);
    auto* p = reinterpret_cast<unsigned char*>(out.data()) + at;
    EncodeListHeader(type, static_cast<std::uint16_t>(length), p);
    encode(p + kListHeaderSize);
  };
  for (const auto& c : lists.channels)
    if (c) append(kRecordChannel, kChannelRecordSize, [&](unsigned char* p) { EncodeChannel(*c, p); });
  for (const auto& a : lists.areas)
    if (a) append(kRecordArea, kAreaRecordSize, [&](unsigned char* p) { EncodeArea(*a, p); });
  for (const auto& d : lists.devices)
    if (d) append(kRecordDevice, kDeviceRecordSize, [&](unsigned char* p) { EncodeDevice(*d, p); });
  for (int i = 0; i < kVideoWindowCount; ++i) {
    WndAssignRecord w = lists.windows[static_cast<std::size_t>(i)];
    w.window = i;
    append(kRecordWindow, kWindowRecordSize, [&](unsigned char* p) { EncodeWindow(w, p); });
  }
  return out;
}

bool SaveDeviceList(const std::string& path, const DeviceLists& lists, std::string* error) {
  return platform::files::WriteFileAtomically(path, SerializeDeviceList(lists), 0600,
                                              platform::files::ModePolicy::kAlways, error);
}

bool SaveDeviceListKeepingLastGood(const std::string& path, const DeviceLists& lists, std::string* error) {
  return SaveKeepingLastGood(path, SerializeDeviceList(lists), 0600, platform::files::ModePolicy::kAlways,
                             DeviceListReadsWhole, error);
}

}  // namespace palomer
