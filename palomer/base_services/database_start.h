// MapDB.db as the program starts: opened and checked by the database's own
// quick check; a file that holds no whole database (no bytes at all, bytes
// that are no database, a damaged one) is moved aside under a
// "MapDB.db.damaged-..." name and a new database is made in its place,
// whose administrator has no password yet. A file that cannot be reached
// (no permission, locked, an input or output error) is left where it is,
// and the program does not start. (The engine's own journal files are
// dealt with by the engine as it opens the file: an unfinished write is
// rolled back, a journal that is no journal is removed.)
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "base_services/state_file_notice.h"

namespace palomer {

class CADOInterface;

struct DatabaseStart {
  bool open = false;     // `db` is open on the file
  bool renewed = false;  // the damaged file was moved aside and a new one made
  std::string damage;    // the database's words for what is wrong with the file
  std::string moved_to;  // where the damaged file went
  std::string error;     // why no database is open, when none is
};

// Opens `path` in `db`, renewing it when it is damaged (see above).
DatabaseStart OpenCheckedDatabase(CADOInterface* db, const std::string& path, std::time_t now);

// What the operator is told of the start; nothing when the file opened
// whole. A damaged database: what was wrong, where it went, what the new
// one lacks and that the administrator password must be chosen again (or
// why it could not be moved aside, and that the program stops). A file
// that could not be reached: its full path, the reason, that it is left
// as it is and that the program stops.
std::vector<std::string> DatabaseStartNotice(const DatabaseStart& start, const std::string& path,
                                             const TextLookup& text);

}  // namespace palomer
