#include "common/qz_vscp_devs_common.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "trace/trace.h"

namespace devs {
namespace {

int Fail(int fd, const char* line) {
  platform::trace::Line("%s", line);
  if (fd >= 0) ::close(fd);
  return -1;
}

}  // namespace

int OpenSearchSocket(const char* group, std::uint16_t local_port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(-1, " 1 Socket create failure\n");
  int one = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) return Fail(fd, " 2 SO_REUSEADDR\n");
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(local_port);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
    return Fail(fd, " 3 bind failure\n");
  platform::trace::Line("dunik:%x\n", static_cast<unsigned>(fd));

  const unsigned char loop = 1;
  if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0)
    platform::trace::Line("setsockopt:IP_MULTICAST_LOOP: %s\n", std::strerror(errno));

  ip_mreq membership{};
  membership.imr_interface.s_addr = htonl(INADDR_ANY);
  const int joined = ::inet_pton(AF_INET, group, &membership.imr_multiaddr) == 1
                         ? ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership)
                         : (errno = EINVAL, -1);
  if (joined != 0) {
    platform::trace::Line("setsockopt: %s\n", std::strerror(errno));
    platform::trace::Line(" 4 IP_ADD_MEMBERSHIP  %x,%s,%hu\n", static_cast<unsigned>(joined), group, local_port);
  }

  const int off = 0;
  if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &off, sizeof off) != 0) return Fail(fd, " 5 SO_BROADCAST\n");
  return fd;
}

}  // namespace devs
