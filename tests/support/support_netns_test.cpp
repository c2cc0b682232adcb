// The private namespace runner: a UDP broadcast and a multicast datagram
// sent inside the namespace reach a listener inside it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "support/netns.h"

namespace palomer::test {
namespace {

struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

int BoundUdp(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string Receive(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 2000) != 1) return "";
  char buf[256];
  const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

TEST(PrivateNetns, BroadcastReachesListenerInside) {
  PALOMER_REQUIRE_PRIVATE_NETNS();
  if (std::getenv("PALOMER_NETNS_VETH") == nullptr) GTEST_SKIP() << "no veth pair in the namespace";
  Fd rx(BoundUdp(5555));
  ASSERT_GE(rx.fd, 0);
  Fd tx(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  int one = 1;
  ASSERT_EQ(::setsockopt(tx.fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(5555);
  to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  ASSERT_EQ(::sendto(tx.fd, "hello", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 5);
  EXPECT_EQ(Receive(rx.fd), "hello");
}

TEST(PrivateNetns, MulticastReachesMemberInside) {
  PALOMER_REQUIRE_PRIVATE_NETNS();
  if (std::getenv("PALOMER_NETNS_VETH") == nullptr) GTEST_SKIP() << "no veth pair in the namespace";
  Fd rx(BoundUdp(8004));
  ASSERT_GE(rx.fd, 0);
  ip_mreq m{};
  m.imr_multiaddr.s_addr = inet_addr("239.255.255.250");
  m.imr_interface.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::setsockopt(rx.fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m), 0);
  Fd tx(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  unsigned char loop = 1;
  ::setsockopt(tx.fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(8004);
  to.sin_addr.s_addr = inet_addr("239.255.255.250");
  ASSERT_EQ(::sendto(tx.fd, "dov", 3, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 3);
  EXPECT_EQ(Receive(rx.fd), "dov");
}

}  // namespace
}  // namespace palomer::test
