// The program's stored state files (list.dat, config.dat, grouplist.dat):
// a file that does not read whole is copied aside before anything writes it
// again, and every save keeps the file it replaces, when that one reads
// whole, as the last good copy "<file>.bak". Both copies, like the file
// itself, are replaced atomically.
//
// A file whose damaged bytes could not be copied aside is held: saves of it
// are refused for the rest of the run, so its bytes are never written over.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "files/atomic_file.h"

namespace palomer {

// Reads the bytes of a file and says whether they read whole (every byte
// understood); the caller's parser, which also keeps what it read.
using StateParser = std::function<bool(std::string_view bytes)>;

// What reading one state file found.
struct StateFileCheck {
  bool exists = false;       // the file was there and could be read
  bool whole = true;         // every byte of it was understood
  std::string damaged_copy;  // where its bytes were kept when it did not read whole
  std::string copy_error;    // why they could not be kept (the file is then held)
};

// Reads a whole file; false when it is missing or cannot be read.
bool ReadFileBytes(const std::string& path, std::string* bytes);

// "<path>.damaged-YYYYMMDD-HHMMSS" of local time `now`; when that name is
// taken, the first free one of "...-HHMMSS-2", "-3", ...
std::string DamagedName(const std::string& path, std::time_t now);

// Reads `path` and hands its bytes to `parse` (a missing file is not
// parsed). When they do not read whole, they are written, unchanged and
// readable by the user only, as DamagedName(path, now).
StateFileCheck ReadStateFile(const std::string& path, const StateParser& parse, std::time_t now);

// The last good copy of `path`.
std::string LastGoodName(const std::string& path);

// Replaces `path` by `data` atomically (see WriteFileAtomically). The file
// replaced becomes LastGoodName(path) first when `reads_whole` accepts its
// bytes (the copy gets the file's own permissions, or `mode` with
// kAlways). Refused, with `error` set, while the file is held.
bool SaveKeepingLastGood(const std::string& path, std::string_view data, unsigned mode,
                         platform::files::ModePolicy policy, const std::function<bool(std::string_view)>& reads_whole,
                         std::string* error = nullptr);

// Whether saves of `path` are refused for this run.
bool IsHeldStateFile(const std::string& path);

}  // namespace palomer
