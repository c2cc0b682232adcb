#include "support/dark_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace palomer::test {

DarkPort::DarkPort(std::uint16_t port) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return;
  const int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  // A backlog of 0 holds one connection; with it waiting, the queue is full.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listener_, 0) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    return;
  port_ = ntohs(sa.sin_port);
  filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (filler_ < 0) return;
  ::connect(filler_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  // The listener is readable once the filler waits in its queue.
  pollfd p{listener_, POLLIN, 0};
  ok_ = ::poll(&p, 1, 10000) == 1 && (p.revents & POLLIN) != 0;
}

DarkPort::~DarkPort() {
  if (filler_ >= 0) ::close(filler_);
  if (listener_ >= 0) ::close(listener_);
}

int ConnectsUnderWayTo(const char* address, std::uint16_t port) {
  in_addr to{};
  if (::inet_pton(AF_INET, address, &to) != 1) return 0;
  // Lines of /proc/net/tcp: "sl local rem st ...", addresses as the hex of
  // the address word as this machine holds it ("0100007F:1F90"), state 02
  // for a socket whose SYN waits for an answer.
  char remote[32];
  std::snprintf(remote, sizeof remote, "%08X:%04X", to.s_addr, port);
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);  // the heading
  int count = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, rem, state;
    fields >> slot >> local >> rem >> state;
    count += rem == remote && state == "02";
  }
  return count;
}

bool WaitForConnectsTo(const char* address, std::uint16_t port, int count, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (ConnectsUnderWayTo(address, port) < count) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

int DarkPort::ConnectsUnderWay() const { return ConnectsUnderWayTo("127.0.0.1", port_); }

bool DarkPort::WaitForConnects(int count, std::chrono::milliseconds limit) const {
  return WaitForConnectsTo("127.0.0.1", port_, count, limit);
}

}  // namespace palomer::test
