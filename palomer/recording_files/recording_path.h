// Names of recording files: the name a recording starts with, and the
// names of the files that continue a recording which has grown to the size
// limit of one AVI file.
#pragma once

#include <ctime>
#include <string>

namespace palomer::recording_files {

// The name of a recording of channel `channel_number` (1-based) started at
// `local_time`: "chNNNNNNNNNNNNNN-YYMMDD-hhmmss.avi" (channel in 14 digits,
// the year's last two digits).
std::string RecordFileName(int channel_number, const std::tm& local_time);

// Whether `name` (a file name, no folder) is one the record folder's rule
// gives: "chNNNNNNNNNNNNNN-YYMMDD-hhmmss.avi", or the same with "-<n>"
// (1 to 3 digits) before ".avi", the form a recording takes when the plain
// name is in use.
bool IsRecordFileName(const std::string& name);

// `path` with "-<n>" before its ".avi" (any case), or at its end when it has
// none: the name a recording takes when `path` is in use.
std::string SuffixedPath(const std::string& path, int n);

// The file that takes over when part `part` (2, 3, ...) of the recording
// that began in `first_path` starts at `now`. A recording named by the
// record folder's rule, "chNNNNNNNNNNNNNN-YYMMDD-hhmmss.avi", continues in
// the same folder under the same rule with the local time of `now` (a second
// later while that name is taken); any other name continues as
// "<name>-<part>.avi" (the next free part number). Never returns an existing
// file's path.
std::string ContinuationPath(const std::string& first_path, int part, std::time_t now);

}  // namespace palomer::recording_files
