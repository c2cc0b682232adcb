// The saved configurations of the area list page: each is a file in the
// data folder, named after its entry plus ".dat", holding the device list
// and the window assignment in the records of list.dat; grouplist.dat holds
// the entries, 136 bytes each, back to back:
//   0  32-bit row the entry had when it was saved (not used when read)
//   4  132 bytes: the entry name, at most 64 characters, zero-filled
// Entry names come from the operator and from grouplist.dat: a name is
// taken only when it stays a plain file name in the data folder and names
// none of the program's own files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base_services/state_file.h"

namespace palomer {

constexpr std::size_t kFileInfoSize = 136;
constexpr std::size_t kFileInfoNameSize = 132;
constexpr std::size_t kConfigNameMaxChars = 64;
inline constexpr const char kGroupListFile[] = "grouplist.dat";

// One entry of the list and one record of grouplist.dat.
struct _FileInfo {
  std::int32_t row = 0;
  std::string name;  // UTF-8, without ".dat"
};

// The entry name of what the operator typed: a trailing ".dat" (any case)
// is dropped, nothing else.
std::string ConfigNameOf(std::string_view entered);
// False for an empty name, one with "/", "\" or a control character, one
// that starts with ".", one over 64 characters or over the record's field,
// one that is not UTF-8, and the names of the program's own files (list,
// config, grouplist, Alarm, MapDB, in any case).
bool IsAcceptedConfigName(std::string_view name);
// The file of an entry: name + ".dat".
std::string ConfigFileOf(std::string_view name);

// grouplist.dat: whole records in order; a short last record and records
// whose name is not accepted are dropped. `whole`, when given, says whether
// nothing was dropped.
std::vector<_FileInfo> ParseGroupList(std::string_view bytes, bool* whole = nullptr);
std::string SerializeGroupList(const std::vector<_FileInfo>& entries);
// Read at start (its start read kept in `files`). A missing or unreadable file gives no entries; a file
// that does not read whole is copied aside (see StateFileRegistry::Read), and
// `check`, when given, says so. What saves cut short left in its folder
// goes: its own temporary files and those of the saved configurations
// ("<name>.dat.tmp" of an accepted name, whether or not the list holds it).
std::vector<_FileInfo> LoadGroupList(StateFileRegistry& files, const std::string& path,
                                     StateFileCheck* check = nullptr);
// Replaced atomically, the file replaced kept as grouplist.dat.bak when it
// reads whole at start; false with `error` set when it cannot be written.
// With `turn`, in that turn of the file (see WriteFileAtomically).
bool SaveGroupList(StateFileRegistry& files, const std::string& path, const std::vector<_FileInfo>& entries,
                   std::string* error = nullptr, const platform::files::ReplaceTurn* turn = nullptr);

// The configuration files themselves are read and written as list.dat is
// (LoadDeviceList, SaveDeviceList: atomically, readable by the user only).

}  // namespace palomer
