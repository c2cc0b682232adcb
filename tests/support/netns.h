// Tests that use fixed ports, broadcast or multicast run inside a private
// network namespace made by tests/support/netns-run.sh (palomer_add_test
// with NETNS). Inside it: lo up, and a veth pair v0 (10.99.0.1/24) and
// v1 (10.99.0.2/24) with the multicast route on v0.
#pragma once

#include <string>

namespace palomer::test {

// True when this process runs in the private namespace made for it: the
// runner said so and the namespace differs from that of process 1.
bool InPrivateNetns(std::string* why = nullptr);
// True in a network namespace the runner made for this test alone: the
// private one above, or the loopback of its own every other test runs on
// (tests/support/loopback-run.sh). A port taken there is nobody else's.
bool InNetnsOfItsOwn(std::string* why = nullptr);

}  // namespace palomer::test

// Skips the calling test with a clear message outside a private namespace.
#define PALOMER_REQUIRE_PRIVATE_NETNS()                                          \
  do {                                                                           \
    std::string why_;                                                            \
    if (!::palomer::test::InPrivateNetns(&why_))                                 \
      GTEST_SKIP() << "needs a private network namespace: " << why_;             \
  } while (0)
