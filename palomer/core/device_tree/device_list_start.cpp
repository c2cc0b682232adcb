#include "core/device_tree/device_list_start.h"

#include <sys/stat.h>

#include "base_services/lang_texts.h"

namespace palomer {
namespace {

long long Count(std::size_t n) { return static_cast<long long>(n); }

std::string LocalTime(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  if (std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local) == 0) text[0] = '\0';
  return text;
}

}  // namespace

ListCounts CountsOf(const DeviceLists& lists) {
  return {lists.areas.size(), lists.devices.size(), lists.channels.size()};
}

DeviceListStart OpenDeviceList(StateFileRegistry& files, const std::string& path, DeviceLists* lists,
                               std::time_t now) {
  DeviceListStart start;
  start.file = path;
  start.check = files.Read(path, [lists](std::string_view bytes) { return ParseDeviceList(bytes, lists); }, now);
  // What is kept of a damaged list holds together, so that the list saved
  // after the operator's changes is not taken for a damaged one at the
  // next start; the damaged bytes were kept aside whole.
  if (!start.check.whole && start.check.read_error.empty()) KeepWhatHoldsTogether(lists);
  start.recovered = CountsOf(*lists);
  // An unreadable list.dat is held as it is; its last good copy with it.
  if (start.check.whole || !start.check.read_error.empty()) return start;
  const std::string backup = LastGoodName(path);
  std::string bytes;
  struct stat st {};
  if (::stat(backup.c_str(), &st) == 0 && ReadFileBytes(backup, &bytes)) {
    start.last_good_whole = ParseDeviceList(bytes, &start.last_good);
    start.last_good_saved = st.st_mtime;
  }
  return start;
}

std::vector<std::string> DamagedListNotice(const DeviceListStart& start, const TextLookup& text) {
  const ListCounts& r = start.recovered;
  std::vector<std::string> lines = DamagedFileNotice(
      text, start.file, start.check,
      FillFormat(text("IDS_MSGLISTRECOVERED"), {Count(r.areas), Count(r.devices), Count(r.channels)}));
  if (start.last_good_whole) {
    const ListCounts b = CountsOf(start.last_good);
    lines.push_back(FillFormat(text("IDS_MSGLISTBACKUP"), {LastGoodName(FileName(start.file)), LocalTime(start.last_good_saved),
                                                           Count(b.areas), Count(b.devices), Count(b.channels)}));
  }
  return lines;
}

std::vector<std::string> LastGoodStaysNotice(const DeviceListStart& start, const TextLookup& text) {
  return {FillFormat(text("IDS_MSGLISTBACKUPSTAYS"), {FullPath(LastGoodName(start.file))})};
}

}  // namespace palomer
