// Where the sessions and the live-view windows put their files: the record
// folder "<root>IP_<address>/<YYYYMM>/chNN/" with files
// "chNNNNNNNNNNNNNN-YYMMDD-hhmmss.avi", and the snapshot folder
// "<root>IP_<address>/ch_NN/" with files "YYYYMMDDhhmmss.bmp". The device
// address ("<address>_<port>" when two devices of the list share it, see
// core/device_tree/device_names.h) is made safe as one path component first.
#pragma once

#include <ctime>
#include <string>

namespace palomer::devices {

// `text` as one file-name component: every byte other than a letter, a
// digit, '.', '-', '_' or ':' becomes '_' (so '/', '\' and control bytes
// never reach the path), and a result that is empty or only dots (".", "..")
// becomes "_" followed by it.
std::string SafePathComponent(const std::string& text);

// `root` with a trailing '/' ('\' counts as '/'); an empty root stays empty
// (the current folder).
std::string WithTrailingSlash(const std::string& root);

// Record folder of channel index `channel` (0-based) for a recording started
// at `local_time`, ending with '/'.
std::string RecordFolder(const std::string& root, const std::string& address, const std::tm& local_time,
                         int channel);
// Record file name of channel index `channel` (0-based) started at `local_time`.
std::string RecordFileName(int channel, const std::tm& local_time);

// Snapshot folder of channel index `channel` (0-based), ending with '/'.
std::string SnapshotFolder(const std::string& root, const std::string& address, int channel);
// Snapshot file name for `local_time`.
std::string SnapshotFileName(const std::tm& local_time);

// The current local time.
std::tm LocalTimeNow();

}  // namespace palomer::devices
