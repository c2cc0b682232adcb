// The downloads an ended run left under their temporary names (a stop that
// did not wait for their finish, a crash, or a finish that could not name
// them): at start each is finished as a recording left open is
// (FinishOpenRecording; one finished already stays as it is) and given the
// partial name of its download, never over a longer file
// (download_names.h). The start cannot tell whether all of a download had
// arrived, so none gets its final name. A temporary index whose file is
// gone goes too.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "recording_files/open_recording.h"

namespace palomer::recording_files {

struct LeftDownload {
  std::string path;     // the temporary name it was left under
  FinishResult finish;  // its finishing (kNotOpen: it was finished already)
  std::string wanted;   // the partial name it was to get (empty: not named, as finish says)
  std::string named;    // the name it got; empty: it keeps its temporary name
  int name_error = 0;   // why it got none (0: it was not named, as finish says)
};

// Told of every download found left, and of every lone temporary index
// removed (`finish.removed`).
using LeftDownloadReport = std::function<void(const LeftDownload& left)>;

// Finishes and names the downloads left below `download_folder` (in the
// "Download" folders of its device folders, IP_<address>/Download/), passing
// over a file written since the pass began (a download of this run); ends
// between two files once `stop` is set. Returns how many it named.
int FinishLeftDownloads(const std::string& download_folder, const std::atomic<bool>& stop,
                        const LeftDownloadReport& report);

}  // namespace palomer::recording_files
