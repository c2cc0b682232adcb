#include "support/threads.h"

#include <dirent.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace palomer::test {
namespace {

constexpr unsigned long kTaskExiting = 0x4;  // the kernel's flag of a task in its exit

// Whether the task has begun to exit: the flags are the ninth field of its
// stat line, counted after the name (which may hold spaces) in parentheses.
bool Exiting(const std::string& task) {
  std::ifstream in("/proc/self/task/" + task + "/stat");
  std::string line;
  if (!std::getline(in, line)) return true;  // gone meanwhile
  const auto name_end = line.rfind(')');
  if (name_end == std::string::npos) return false;
  std::istringstream fields(line.substr(name_end + 1));
  std::string field;
  unsigned long flags = 0;
  // state, ppid, pgrp, session, tty_nr, tpgid, then flags
  for (int i = 0; i < 6; ++i) fields >> field;
  if (!(fields >> flags)) return false;
  return (flags & kTaskExiting) != 0;
}

int CountTasks(const std::function<bool(const std::string&)>& take) {
  DIR* dir = ::opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string task = entry->d_name;
    if (take(task) && !Exiting(task)) ++count;
  }
  ::closedir(dir);
  return count;
}

}  // namespace

int ThreadCount() {
  return CountTasks([](const std::string&) { return true; });
}

int ThreadsNamed(const std::string& name) {
  return CountTasks([&](const std::string& task) {
    std::ifstream comm("/proc/self/task/" + task + "/comm");
    std::string line;
    return std::getline(comm, line) && line == name;
  });
}

}  // namespace palomer::test
