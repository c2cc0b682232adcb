#include "support/netns.h"

#include <sys/stat.h>

#include <cstdlib>

namespace palomer::test {

bool InPrivateNetns(std::string* why) {
  const char* flag = std::getenv("PALOMER_PRIVATE_NETNS");
  if (flag == nullptr || std::string(flag) != "1") {
    if (why) *why = "not started by netns-run.sh, or it could not create a namespace (needs root or user namespaces)";
    return false;
  }
  struct stat self {}, init {};
  if (::stat("/proc/self/ns/net", &self) != 0) {
    if (why) *why = "cannot read /proc/self/ns/net";
    return false;
  }
  // Process 1 may be out of reach (another pid namespace); then trust the runner.
  if (::stat("/proc/1/ns/net", &init) == 0 && self.st_ino == init.st_ino) {
    if (why) *why = "still in the machine's network namespace";
    return false;
  }
  return true;
}

}  // namespace palomer::test
