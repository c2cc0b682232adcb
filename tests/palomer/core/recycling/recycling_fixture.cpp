/*
 * Builds the files and names the recycling tests work on, and lists what remains below a folder
 * afterwards as sorted relative paths.
 */
#include "recycling_fixture.h"

#include <sys/stat.h>
#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace palomer::test {

void MakeFile(const std::string& path, std::uint64_t bytes, std::time_t mtime) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string block(64 * 1024, 'r');
    for (std::uint64_t left = bytes; left > 0;) {
      const std::uint64_t n = std::min<std::uint64_t>(left, block.size());
      out.write(block.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
  }
  // Set only after the block above has closed the stream, as a later flush would renew the time; 0
  // keeps the time of writing.
  if (mtime) {
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

std::string RecordingName(const std::string& address, int index) {
  char name[128];
  // Each index is one hour later: 25 gives "240102-012500". From 744 on the day passes 31.
  std::snprintf(name, sizeof name, "IP_%s/202401/ch01/ch00000000000001-2401%02d-%02d%02d00.avi", address.c_str(),
                1 + index / 24, index % 24, index % 60);
  return name;
}

std::string TestNameOf(const char* description) {
  std::string name;
  // The cast keeps negative char values out of isalnum, where they are undefined.
  for (const char* p = description; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

std::vector<std::string> FilesBelow(const std::string& root) {
  std::vector<std::string> out;
  std::error_code ec;
  // `root` needs its trailing slash, or the paths cut below begin with one; a missing root gives
  // an empty list.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file() && !it->is_symlink()) out.push_back(it->path().string().substr(root.size()));
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace palomer::test
