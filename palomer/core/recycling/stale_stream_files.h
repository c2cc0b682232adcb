// The start-up clean-up of the play-by-time stream files ("tempfile.264")
// a run may have left under the download folder.
#pragma once

#include <string>

namespace palomer {

// Deletes every entry below `folder` whose name contains ".264" and that is
// not a folder; enters sub-folders (also those whose name contains ".264")
// except those whose name begins with "."; follows no link and deletes no
// folder. Returns the number of entries deleted.
int DeleteTempStreamFiles(const std::string& folder);

}  // namespace palomer
