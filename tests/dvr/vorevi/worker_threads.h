// How many threads of this process carry a name: the library names its
// threads, so a test can check that a stop left none behind.
#pragma once

#include <dirent.h>

#include <fstream>
#include <string>

namespace vorevi::test {

inline int ThreadsNamed(const std::string& name) {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++count;
  }
  ::closedir(dir);
  return count;
}

}  // namespace vorevi::test
