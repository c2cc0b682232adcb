// The names a downloaded recording's file goes by: the temporary name it is
// written under until it is finished, the partial name of a download that
// did not complete, and the naming of the finished file, which never
// replaces a longer file. While the name a file should get holds a longer
// file (an earlier download of the same recording that went on longer), or
// something that is not a file, the file takes the next free of
// SuffixedPath(name, 2), (name, 3), ...; a file of that name no longer than
// the new one (the same recording stopped sooner) is replaced. The namers
// of the program take turns, so two finishes never take one name.
#pragma once

#include <string>

namespace palomer::recording_files {

class DriveIo;

// The name a download to `final_path` is written under until it is
// finished; while that is taken (an earlier download of the same recording
// still finishing) the writer takes the next free of SuffixedPath(it, 2),
// (it, 3), ...
std::string DownloadTemporaryPath(const std::string& final_path);
// The final name the temporary name `path` stands for (DownloadTemporaryPath
// or one of its suffixed forms); empty for any other name.
std::string FinalPathOfDownload(const std::string& path);
// The name a download that did not complete is kept under: the final name
// without ".avi", then ".partial.avi".
std::string PartialFileName(const std::string& final_name);

struct DownloadName {
  std::string path;  // the name the file got; empty: it keeps its own
  int error = 0;     // the system's error number when it got none
};

// Gives the finished file `from` the name `wanted`, or the next free one
// while a longer file holds it (the rule above), renamed through `io` (a
// test's stand-in drive; null: the system call). On failure the file keeps
// its name.
DownloadName NameFinishedDownload(const std::string& from, const std::string& wanted, DriveIo* io = nullptr);

}  // namespace palomer::recording_files
