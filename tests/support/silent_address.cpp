#include "support/silent_address.h"

#include <cstdlib>

#include "support/netns.h"

namespace palomer::test {
namespace {

bool Run(const char* command) { return std::system(command) == 0; }

}  // namespace

SilentAddress::SilentAddress() {
  if (!InNetnsOfItsOwn(&why_)) return;
  if (Run("ip -4 addr show dev v1 2>/dev/null | grep -q 'inet 10.99.0.2/'")) return;
  if (!Run("ip link add v0 type veth peer name v1 && ip addr add 10.99.0.1/24 dev v0 && "
           "ip addr add 10.99.0.2/24 dev v1 && ip link set v0 up && ip link set v1 up"))
    why_ = "cannot make the veth pair v0 - v1 here";
}

SilentAddress::~SilentAddress() {
  if (!silenced_) return;
  (void)Run("ip neigh del 10.99.0.2 dev v0");
  (void)Run("ip route add local 10.99.0.2 dev v1 table local");
}

bool SilentAddress::ok(std::string* why) const {
  if (why) *why = why_;
  return why_.empty();
}

bool SilentAddress::Silence() {
  if (!ok() || silenced_) return silenced_;
  // Without its local route the address is reached through v0, where its
  // link address belongs to nobody.
  if (!Run("ip route del local 10.99.0.2 table local")) return false;
  silenced_ = true;
  return Run("ip neigh replace 10.99.0.2 lladdr 02:00:00:00:00:99 dev v0 nud permanent");
}

}  // namespace palomer::test
