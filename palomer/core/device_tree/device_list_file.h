// The device tree in memory (areas, devices, channels, user channel groups,
// identifier counters and the window-assignment table) and its file
// list.dat: records with an 8-byte header (magic 0xAA55, type, length).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/device_tree/device_records.h"

namespace platform::files {
class ReplaceTurn;
}

namespace palomer {

class StateFileRegistry;

// Highest identifiers in use; new entries take counter + 1.
struct IdCounters {
  std::int32_t device = -1;
  std::int32_t channel = -1;
  std::int32_t area = -1;
  std::int32_t group = -1;
  std::int32_t scene = -1;
  std::int32_t mark = -1;
};

struct DeviceLists {
  DeviceLists();

  std::vector<std::unique_ptr<_GroupInfo>> areas;
  std::vector<std::unique_ptr<_devInfo>> devices;
  std::vector<std::unique_ptr<_ChnlInfo>> channels;
  std::vector<std::unique_ptr<_AreaInfo>> groups;  // user channel groups, not stored
  IdCounters counters;
  std::array<WndAssignRecord, kVideoWindowCount> windows;
  // Set when the file supplied at least one window-assignment record.
  bool device_page_mode = false;

  // Each channel's owning device entry, by the channel's device identifier
  // (none when no device has it).
  void TieChannelsToDevices();
};

// Reads the records of list.dat bytes into `lists` (appending to its
// lists). Bytes that are no header are stepped over 8 at a time; a body cut
// short by the end is dropped; unknown types and known types with another
// length are skipped (their header only); window records with an index
// outside 0..63 are ignored. The device, channel and area counters become
// the highest identifiers read (-1 when none), the group counter -1.
// Returns whether the bytes read whole: every byte in a record of a known
// type and length, and what a saved list promises about itself holds: it
// ends with the 64 window records in window order (so a file cut at a
// record boundary, or emptied, does not read whole), identifiers are used
// once per kind, an area's parent, a device's area and a channel's device
// are among the records read, and each device has as many channel records
// as it counts.
bool ParseDeviceList(std::string_view bytes, DeviceLists* lists);
// Makes what was read of a list that did not read whole hold together as a
// whole one does, so that the list the program saves of it reads whole at
// the next start: an entry whose identifier an earlier one took is
// dropped, an area below a missing one (or below itself) becomes a
// top-level area, a device in a missing area and a channel of a missing
// device are dropped (the tree cannot show them), and each device counts
// the channels kept for it (at most 255).
void KeepWhatHoldsTogether(DeviceLists* lists);
// Whether list.dat bytes read whole (see ParseDeviceList).
bool DeviceListReadsWhole(std::string_view bytes);
// Reads the file (what does not read whole is made to hold together, see
// KeepWhatHoldsTogether); false (lists untouched) when it does not exist or
// cannot be read.
bool LoadDeviceList(const std::string& path, DeviceLists* lists);

// The records of the device tree alone: every channel, every area, every
// device (what the operator makes; the window records follow them in the file).
std::string SerializeDeviceRecords(const DeviceLists& lists);
// The file's bytes: every channel, every area, every device, then the 64
// window-assignment records with their index set to their position.
std::string SerializeDeviceList(const DeviceLists& lists);
// Replaces the file atomically, readable by the user only (it holds device
// passwords). False with `error` set when it cannot be written; the previous
// file then stays as it was.
bool SaveDeviceList(const std::string& path, const DeviceLists& lists, std::string* error = nullptr);
// The same for the bytes SerializeDeviceList made (on another thread).
// With `turn`, in that turn of the file (see WriteFileAtomically).
bool SaveDeviceListBytes(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                         const platform::files::ReplaceTurn* turn = nullptr);
// The same for list.dat itself: the file replaced is kept as "list.dat.bak"
// when it reads whole, and a list held after a damaged read is not written
// (see StateFileRegistry::SaveKeepingLastGood; `files` holds its start read).
bool SaveDeviceListKeepingLastGood(StateFileRegistry& files, const std::string& path, const DeviceLists& lists,
                                   std::string* error = nullptr);
// The same for the bytes SerializeDeviceList made (on another thread).
bool SaveDeviceListBytesKeepingLastGood(StateFileRegistry& files, const std::string& path, std::string_view bytes,
                                        std::string* error = nullptr,
                                        const platform::files::ReplaceTurn* turn = nullptr);

}  // namespace palomer
