#include "core/device_tree/device_list_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <type_traits>

#include "core/base/le_bytes.h"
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

void ParseDeviceList(std::string_view bytes, DeviceLists* lists) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::int32_t max_area = -1, max_device = -1, max_channel = -1;
  std::size_t pos = 0;
  while (size - pos >= kListHeaderSize) {
    const unsigned char* h = data + pos;
    pos += kListHeaderSize;
    if (le::Get32(h) != kListMagic) continue;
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
    if (type == kRecordArea && length == kAreaRecordSize) {
      if (!take(lists->areas, kAreaRecordSize, DecodeArea, &max_area)) break;
    } else if (type == kRecordDevice && length == kDeviceRecordSize) {
      if (!take(lists->devices, kDeviceRecordSize, DecodeDevice, &max_device)) break;
    } else if (type == kRecordChannel && length == kChannelRecordSize) {
      if (!take(lists->channels, kChannelRecordSize, DecodeChannel, &max_channel)) break;
    } else if (type == kRecordWindow && length == kWindowRecordSize) {
      if (left < kWindowRecordSize) break;
      WndAssignRecord w;
      DecodeWindow(body, &w);
      if (w.window >= 0 && w.window < kVideoWindowCount) {
        lists->windows[static_cast<std::size_t>(w.window)] = w;
        lists->device_page_mode = true;
      }
      pos += kWindowRecordSize;
    }
    // Anything else: only its header was consumed; the next 8 bytes are the next header.
  }
  lists->counters.device = max_device;
  lists->counters.channel = max_channel;
  lists->counters.area = max_area;
  lists->counters.group = -1;
}

bool LoadDeviceList(const std::string& path, DeviceLists* lists) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) return false;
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

}  // namespace palomer
