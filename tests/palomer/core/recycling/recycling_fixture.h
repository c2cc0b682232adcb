// Fixture trees for the recycling tests: files of a given size and age,
// links, and the recordings' names.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace palomer::test {

// Writes `bytes` bytes at `path` (folders made) with modification time `mtime`.
void MakeFile(const std::string& path, std::uint64_t bytes, std::time_t mtime = 0);
// The relative name of recording `index` of a device: the older the index,
// the older the name ("IP_<address>/202401/ch01/ch...-2401dd-hhmmss.avi").
std::string RecordingName(const std::string& address, int index);
// A case's description as a test name: letters and digits kept, the rest '_'.
std::string TestNameOf(const char* description);
// Every regular file below `root`, relative, sorted.
std::vector<std::string> FilesBelow(const std::string& root);

}  // namespace palomer::test
