#include "support/netns.h"

#include <sys/stat.h>

#include <cstdlib>

namespace palomer::test {

namespace {

// Whether this process's network namespace is not that of process 1 (when
// process 1's can be read: in another pid namespace the runner is trusted).
bool NetnsApartFromTheMachine(std::string* why) {
  struct stat self {}, init {};
  if (::stat("/proc/self/ns/net", &self) != 0) {
    if (why) *why = "cannot read /proc/self/ns/net";
    return false;
  }
  if (::stat("/proc/1/ns/net", &init) == 0 && self.st_ino == init.st_ino) {
    if (why) *why = "still in the machine's network namespace";
    return false;
  }
  return true;
}

bool Is1(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string(value) == "1";
}

}  // namespace

bool InPrivateNetns(std::string* why) {
  if (!Is1("PALOMER_PRIVATE_NETNS")) {
    if (why) *why = "not started by netns-run.sh, or it could not create a namespace (needs root or user namespaces)";
    return false;
  }
  return NetnsApartFromTheMachine(why);
}

bool InNetnsOfItsOwn(std::string* why) {
  if (!Is1("PALOMER_LOOPBACK_NETNS")) return InPrivateNetns(why);
  return NetnsApartFromTheMachine(why);
}

}  // namespace palomer::test
