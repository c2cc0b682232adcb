// What the main window's recording tests look at: the recordings below a
// record folder and the live-view windows whose title shows the "R" mark.
#pragma once

#include <set>
#include <string>

#include "core/live_view/dlg_video_output.h"
#include "session_test_util.h"

namespace palomer::test {

// The ".avi" files below `folder` (ending with '/'), as full paths.
inline std::set<std::string> AviFilesBelow(const std::string& folder) {
  std::set<std::string> out;
  for (const std::string& f : devices::test::FilesBelow(folder))
    if (f.size() > 4 && f.substr(f.size() - 4) == ".avi") out.insert(folder + f);
  return out;
}

// How many of the windows `window(0)` .. `window(count - 1)` show "R".
template <typename WindowOf>
int TitlesWithR(int count, WindowOf window) {
  int n = 0;
  for (int i = 0; i < count; ++i) n += window(i)->Title().endsWith("   R");
  return n;
}

}  // namespace palomer::test
