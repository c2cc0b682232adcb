// The program's stored state files (list.dat, config.dat, grouplist.dat):
// a file that does not read whole is copied aside before anything writes it
// again, and the file read whole at start becomes its last good copy
// "<file>.bak" when it is first replaced in the run. Both copies, like the
// file itself, are replaced atomically; a save of what the file already
// holds writes nothing.
//
// Only a file that does not exist is absent. One that exists but cannot be
// read (no permission, an I/O error), and one whose damaged bytes could not
// be copied aside, is held: saves of it are refused for the rest of the run,
// so neither it nor its last good copy is written over.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "files/atomic_file.h"

namespace palomer {

// Reads the bytes of a file and says whether they read whole (every byte
// understood); the caller's parser, which also keeps what it read.
using StateParser = std::function<bool(std::string_view bytes)>;

// What reading one state file found.
struct StateFileCheck {
  bool exists = false;       // the file was there (read or not)
  bool whole = true;         // every byte of it was read and understood
  std::string read_error;    // the system's reason an existing file could not be read (it is then held)
  std::string damaged_copy;  // where its bytes were kept when it did not read whole
  std::string copy_error;    // why they could not be kept (the file is then held)
};

// Reads a whole file; false when it is missing or cannot be read, with
// `error`, when given, set to the errno of the failure.
bool ReadFileBytes(const std::string& path, std::string* bytes, int* error = nullptr);

// "<path>.damaged-YYYYMMDD-HHMMSS" of local time `now`; when that name is
// taken, the first free one of "...-HHMMSS-2", "-3", ...
std::string DamagedName(const std::string& path, std::time_t now);

// The last good copy of `path`.
std::string LastGoodName(const std::string& path);

// What the run's start reads of the state files found, by each file's full
// path: which are held and which bytes become a last good copy. The program
// keeps one for its run (the operator's context hands it to the windows that
// read and save the files); a test makes its own. Any thread may use it.
class StateFileRegistry {
 public:
  // Reads `path` as the program starts and hands its bytes to `parse` (a
  // missing or unreadable file is not parsed). When they do not read whole,
  // they are written, unchanged and readable by the user only, as
  // DamagedName(path, now), unless an earlier copy aside holds the same
  // bytes (that one is named then). What it finds decides, for the rest of
  // the run, whether saves are refused and what becomes the last good copy.
  // The temporary files that a save of the file or of its last good copy
  // left when it was cut short are removed first.
  StateFileCheck Read(const std::string& path, const StateParser& parse, std::time_t now);

  // Replaces `path` by `data` atomically (see WriteFileAtomically); a file
  // that holds `data` already (with `mode`, under kAlways) is left as it is.
  // The first save of the run that replaces it keeps the bytes Read read
  // whole at start as LastGoodName(path), when `reads_whole` accepts them
  // (the copy gets the file's own permissions, or `mode` with kAlways): while
  // the file still holds them, that name is given to the file itself before
  // it is replaced, so the copy costs no flush ahead of the file's; else
  // the copy is written after the file. A file that was missing, damaged or
  // not read at start never becomes the last good copy. Refused, with
  // `error` set to why, while the file is held.
  bool SaveKeepingLastGood(const std::string& path, std::string_view data, unsigned mode,
                           platform::files::ModePolicy policy,
                           const std::function<bool(std::string_view)>& reads_whole, std::string* error = nullptr,
                           const platform::files::ReplaceTurn* turn = nullptr);

  //
  // With `turn` (one of `path`'s own), saves of the file may run side by
  // side: the newest given wins (see WriteFileAtomically), and only one
  // of them keeps the last good copy.
  // Whether saves of `path` are refused for this run.
  bool IsHeld(const std::string& path) const;

 private:
  // What the start read of one file found.
  struct StartRead {
    std::string held;           // why saves are refused; empty when they are not
    bool keep_pending = false;  // the bytes read whole at start are not yet the last good copy
    std::string start_bytes;
  };
  void Set(const std::string& path, StartRead read);
  StartRead Get(const std::string& path) const;
  void KeptLastGood(const std::string& path);
  // Takes the keeping of the last good copy for one save: what it keeps,
  // or nothing when no copy is to be kept or another save keeps it.
  std::optional<std::string> TakeLastGood(const std::string& path);
  void GiveBackLastGood(const std::string& path, std::string bytes);

  mutable std::mutex mutex_;
  std::map<std::string, StartRead> reads_;
};

}  // namespace palomer
