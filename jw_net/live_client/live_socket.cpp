#include "jw_net/live_client/live_socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "jw_net/socket_io.h"

namespace jwnet::live {
namespace {

constexpr int kSendWaitMs = 5000;

}  // namespace

int LiveConnect(const std::string& host, uint16_t port, int timeout_ms, int* out_fd) {
  *out_fd = -1;
  Socket connected;
  if (TcpConnect(host.c_str(), port, timeout_ms, &connected) != 0) return kLiveFail;
  const int one = 1;
  setsockopt(connected.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  *out_fd = connected.Release();
  return 0;
}

int LiveSendAll(int fd, const void* data, std::size_t length) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (length > 0) {
    pollfd pfd{fd, POLLOUT, 0};
    const int ready = poll(&pfd, 1, kSendWaitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return kLiveSendFailed;
    const ssize_t sent = send(fd, p, length, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return kLiveSendFailed;
    }
    p += sent;
    length -= static_cast<std::size_t>(sent);
  }
  return 0;
}

int WaitReadable(int fd, int wake_fd, int wait_ms) {
  pollfd pfds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const nfds_t count = wake_fd >= 0 ? 2 : 1;
  for (;;) {
    const int ready = poll(pfds, count, wait_ms < 0 ? -1 : wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (ready == 0) return 0;
    if (count == 2 && pfds[1].revents != 0) return 2;
    if ((pfds[0].revents & POLLNVAL) != 0) return -1;
    // POLLERR and POLLHUP are reported by the receive that follows.
    return 1;
  }
}

int LiveRecvOnce(int fd, void* buf, std::size_t size, std::size_t* got, int wait_ms) {
  *got = 0;
  if (size == 0) return kLiveFail;
  if (WaitReadable(fd, -1, wait_ms) != 1) return kLiveFail;
  ssize_t n;
  do {
    n = recv(fd, buf, size, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return kLiveFail;
  *got = static_cast<std::size_t>(n);
  return 0;
}

void SetLargestReceiveBuffer(int fd) {
  // The kernel caps the value at its own maximum.
  const int largest = INT_MAX / 2;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &largest, sizeof largest);
}

void CloseSocket(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

uint32_t PeerAddress(int fd) {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 || peer.sin_family != AF_INET) return 0;
  return peer.sin_addr.s_addr;
}

}  // namespace jwnet::live
