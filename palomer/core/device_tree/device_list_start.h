// list.dat as the program starts: read into the lists, its bytes copied
// aside first when they do not read whole, and then the last good copy
// (list.dat.bak) read too, so the operator may take it instead.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

#include "base_services/state_file.h"
#include "base_services/state_file_notice.h"
#include "core/device_tree/device_list_file.h"

namespace palomer {

struct ListCounts {
  std::size_t areas = 0, devices = 0, channels = 0;
};
ListCounts CountsOf(const DeviceLists& lists);

struct DeviceListStart {
  std::string file;        // list.dat's path
  StateFileCheck check;    // what reading it found
  ListCounts recovered;    // what the lists hold after it
  // Read only when list.dat did not read whole: the last good copy, when
  // it reads whole, with its lists and the time it was saved.
  bool last_good_whole = false;
  std::time_t last_good_saved = 0;
  DeviceLists last_good;
};

// Reads `path` into `lists`, its start read kept in `files` (see
// StateFileRegistry::Read and ParseDeviceList).
DeviceListStart OpenDeviceList(StateFileRegistry& files, const std::string& path, DeviceLists* lists,
                               std::time_t now);

// The sentences that tell the operator about a list.dat that did not read
// whole or could not be read; the last one asks whether to load the last
// good copy, when there is one that reads whole.
std::vector<std::string> DamagedListNotice(const DeviceListStart& start, const TextLookup& text);
// What the operator is told who did not load it: where the last good copy
// stays, and until when.
std::vector<std::string> LastGoodStaysNotice(const DeviceListStart& start, const TextLookup& text);

}  // namespace palomer
