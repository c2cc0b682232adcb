// MapDB.db as the program starts: opened and checked by the database's own
// quick check; a file that holds no whole database is moved aside under a
// "MapDB.db.damaged-..." name and a new database is made in its place,
// whose administrator has no password yet. A file that cannot be reached
// (no permission, locked) is left where it is. (The engine's own journal
// files are dealt with by the engine as it opens the file: an unfinished
// write is rolled back, a journal that is no journal is removed.)
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "core/base/state_file_notice.h"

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

// The sentences that tell the operator about a damaged database: what was
// wrong, where it went, what the new one lacks and that the administrator
// password must be chosen again (or why it could not be replaced).
std::vector<std::string> DamagedDatabaseNotice(const DatabaseStart& start, const std::string& path,
                                               const TextLookup& text);

}  // namespace palomer
