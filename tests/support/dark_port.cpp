#include "support/dark_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/connects_under_way.h"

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

int DarkPort::ConnectsUnderWay() const { return test::ConnectsUnderWay("127.0.0.1", port_); }

bool DarkPort::WaitForConnects(int count, std::chrono::milliseconds limit) const {
  return WaitForConnectsUnderWay("127.0.0.1", port_, count, limit);
}

}  // namespace palomer::test
