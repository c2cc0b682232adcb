// An address of the test's own network namespace whose device can go dark:
// once silenced, packets to it leave by a veth pair to a link address that
// no interface has, and vanish. No refusal, no unreachable host, only
// silence: the connections to it stay open and hear nothing, and a new
// connect waits its whole time limit. The address is the far end of the
// pair v0 (10.99.0.1/24) - v1 (10.99.0.2/24), which tests/support/netns-run.sh
// makes; in a namespace without it (a test's loopback of its own) it is
// made here. A simulator listens on it until the test silences it.
#pragma once

#include <string>

namespace palomer::test {

class SilentAddress {
 public:
  static constexpr const char* kAddress = "10.99.0.2";

  // Makes the pair when the namespace, one of the test's own, has none.
  SilentAddress();
  // The address answers again.
  ~SilentAddress();
  SilentAddress(const SilentAddress&) = delete;
  SilentAddress& operator=(const SilentAddress&) = delete;

  // Whether the address is there; `why` says what is missing.
  bool ok(std::string* why = nullptr) const;
  // From now on nothing reaches the address; false when it could not be
  // cut off. The connects to it under way: ConnectsUnderWayTo
  // (support/dark_port.h).
  bool Silence();

 private:
  std::string why_;
  bool silenced_ = false;
};

}  // namespace palomer::test
