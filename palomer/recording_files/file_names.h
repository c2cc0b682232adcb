// Whether an open file still has its name, and which name it has now: the
// checks a recording makes of its files, whose folder an operator or a
// script may remove or move while they are written. A name that no longer
// names the file is never removed: another file may have it by now.
#pragma once

#include <string>

namespace palomer::recording_files {

// Whether `path` names the file open as `fd`.
bool NamesFile(const std::string& path, int fd);
// Whether the file open as `fd` still has a name anywhere (it was not
// removed, only perhaps moved with its folder).
bool HasName(int fd);
// The name the file open as `fd` has now: `path` while it names it, else
// the one the system tells after the file's folder was moved; empty when it
// has none, or none can be told.
std::string NameNow(int fd, const std::string& path);
// Removes the name the file open as `fd` has now (NameNow).
void RemoveOwnName(int fd, const std::string& path);

}  // namespace palomer::recording_files
