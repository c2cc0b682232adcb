// A loopback port whose device went dark: a connect to it is never
// answered, as when a switch, a cable or a VPN on the way drops every
// packet. It is a listener whose accept queue is full and never emptied:
// the kernel then drops every new SYN, and a connect waits until its own
// time limit (or the kernel's, about two minutes). Needs no privilege.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace palomer::test {

// Connects under way in this network namespace (sockets that have sent
// their SYN and wait for an answer) to `address` (dotted IPv4) and `port`.
int ConnectsUnderWayTo(const char* address, std::uint16_t port);
// Waits until at least `count` of them are under way.
bool WaitForConnectsTo(const char* address, std::uint16_t port, int count, std::chrono::milliseconds limit);

// While it lives, the DVR library's connects wait at most `ms`
// milliseconds for a device that does not answer.
class ScopedConnectTimeout {
 public:
  explicit ScopedConnectTimeout(const char* ms) { ::setenv("XJ_VOREVI_CONNECT_TIMEOUT_MS", ms, 1); }
  ~ScopedConnectTimeout() { ::unsetenv("XJ_VOREVI_CONNECT_TIMEOUT_MS"); }
  ScopedConnectTimeout(const ScopedConnectTimeout&) = delete;
  ScopedConnectTimeout& operator=(const ScopedConnectTimeout&) = delete;
};

class DarkPort {
 public:
  // Takes `port` on 127.0.0.1 (0: an ephemeral one), e.g. the port a
  // simulator has just given up. ok() tells whether the queue is full.
  explicit DarkPort(std::uint16_t port = 0);
  ~DarkPort();
  DarkPort(const DarkPort&) = delete;
  DarkPort& operator=(const DarkPort&) = delete;

  bool ok() const { return ok_; }
  std::uint16_t port() const { return port_; }
  // Connects to the port under way in this network namespace (sockets that
  // have sent their SYN and wait for an answer).
  int ConnectsUnderWay() const;
  // Waits until at least `count` connects to the port are under way.
  bool WaitForConnects(int count, std::chrono::milliseconds limit) const;

 private:
  int listener_ = -1;
  int filler_ = -1;
  std::uint16_t port_ = 0;
  bool ok_ = false;
};

}  // namespace palomer::test
