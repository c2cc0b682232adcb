// The local paths block (config.dat, 788 bytes): record, capture and
// download folders and the disk space recycling keeps free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base_services/state_file.h"

namespace palomer {

constexpr std::size_t kLocalPathConfigSize = 788;
// The reserved space a block may hold, in GB: 0 stands for the default;
// more than the largest the path page accepts is beyond any drive.
constexpr std::int32_t kDefaultReservedGb = 10;
constexpr std::int32_t kMaxReservedGb = 10240;

struct LocalPathConfig {
  std::uint8_t reserved0[4] = {};  // 0: never interpreted, written back as read
  char record[260] = {};           // 4: ends with '/'
  char capture[260] = {};          // 264
  char download[260] = {};         // 524
  std::int32_t reserved_gb = 0;    // 784: free space to keep on the record drive, GB
};

// The 788 stored bytes.
std::string EncodeLocalPaths(const LocalPathConfig& c);
// Reads up to 788 bytes; a shorter text leaves the rest zero.
LocalPathConfig DecodeLocalPaths(std::string_view bytes);
// A folder the block may hold: none (the default is taken), or an absolute
// path of printable characters (valid UTF-8 without control characters).
bool IsStorableFolder(std::string_view folder);
// A reserved space the block may hold: 0 (the default) to kMaxReservedGb.
bool IsStorableReserve(std::int32_t gb);
// Whether config.dat bytes read whole: exactly 788 bytes, each folder
// ending inside its field and storable, the reserved space storable.
bool LocalPathsReadWhole(std::string_view bytes);

// Reads config.dat at `path` when it exists (its start read kept in
// `files`), then completes the defaults:
// an empty folder, one that does not end inside its field or is not
// storable, becomes `data_folder` + "record/", "capture/" or "download/";
// a reserved space of 0 or one not storable becomes 10; the rest is kept.
// Then creates the three folders. Never writes the file; a file that does
// not read whole is copied aside (see StateFileRegistry::Read), and
// `check`, when given, says so.
LocalPathConfig LoadLocalPaths(StateFileRegistry& files, const std::string& path, const std::string& data_folder,
                               StateFileCheck* check = nullptr);
// Replaces config.dat atomically, the file replaced kept as config.dat.bak
// when it reads whole at start (see StateFileRegistry::SaveKeepingLastGood);
// false with `error` set when it cannot.
// With `turn`, in that turn of the file (see WriteFileAtomically).
bool SaveLocalPaths(StateFileRegistry& files, const std::string& path, const LocalPathConfig& c,
                    std::string* error = nullptr, const platform::files::ReplaceTurn* turn = nullptr);

}  // namespace palomer
