// Free space of the file system that holds a folder, for the disk
// recycling and the downloads.
#pragma once

#include <cstdint>
#include <string>

namespace palomer::devices {

// The bytes an unprivileged user may still write on the file system of
// `folder`; a folder that does not exist is measured at its nearest
// existing parent. All bits set when nothing can be measured.
std::uint64_t GetDiskFreeBytes(const std::string& folder);

// Whether the system offers what newer desktop systems do (the playback
// window's capture asks it); always true here.
inline bool IsVistaOrLater() { return true; }

}  // namespace palomer::devices
