// The TCP connects of this network namespace that wait for an answer (their
// SYN sent, nothing back): what a program does while it tries to reach a
// device that went dark. Read from /proc/net/tcp.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace palomer::test {

// The connects under way to `address` (dotted IPv4) on `port`, or on any
// port when `port` is negative.
int ConnectsUnderWay(const std::string& address, int port = -1);
// Waits until at least `count` of them are under way; false when `limit`
// came first.
bool WaitForConnectsUnderWay(const std::string& address, int port, int count, std::chrono::milliseconds limit);

}  // namespace palomer::test
