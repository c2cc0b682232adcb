/*
 * Opens IPv4 TCP connections within a time limit and wraps poll, send, recv and close for plain
 * descriptors. ConnectTcp starts a non-blocking connect, waits for it through the poll loop behind
 * the public waits, then hands over a blocking descriptor. No state is kept between calls: the
 * caller owns the descriptor and ends it with CloseSocket.
 */
#include "modules/osadpt/os_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace osadpt {
namespace {

using Clock = std::chrono::steady_clock;

// The deadline is fixed once, so a wait interrupted by signals resumes with the time left instead
// of starting afresh.
WaitResult WaitFor(int fd, short events, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      // Rounding up avoids a time-out before the deadline: 0.4 ms left becomes 1, where truncation
      // would give 0.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait_ms = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, wait_ms);
    if (n > 0) {
      if (p.revents & POLLNVAL) return WaitResult::Error;
      return WaitResult::Ready;  // POLLERR and POLLHUP are reported by the next call
    }
    if (n == 0) return WaitResult::TimedOut;
    if (errno != EINTR) return WaitResult::Error;
  }
}

}  // namespace

WaitResult WaitReadable(int fd, int timeout_ms) { return WaitFor(fd, POLLIN, timeout_ms); }
WaitResult WaitWritable(int fd, int timeout_ms) { return WaitFor(fd, POLLOUT, timeout_ms); }

int ConnectTcp(uint32_t address_be, uint16_t port, int timeout_ms, int* fd_out) {
  *fd_out = -1;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd < 0) return errno;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = address_be;
  int err = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    err = errno;
    // An interrupted connect goes on in the kernel, so EINTR is waited out just like EINPROGRESS.
    if (err == EINPROGRESS || err == EINTR) {
      switch (WaitWritable(fd, timeout_ms)) {
        case WaitResult::Ready: {
          // Writable means only that the attempt has ended. SO_ERROR tells how, and sets err to 0
          // if it succeeded.
          socklen_t len = sizeof err;
          if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
          break;
        }
        case WaitResult::TimedOut: err = ETIMEDOUT; break;
        case WaitResult::Error: err = errno ? errno : EIO; break;
      }
    }
  }
  if (err == 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
  }
  if (err != 0) {
    ::close(fd);
    return err;
  }
  // Requests go out as soon as they are written.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  *fd_out = fd;
  return 0;
}

// May accept fewer bytes than length; the caller has to send the rest.
ssize_t SendSome(int fd, const void* data, size_t length) {
  for (;;) {
    const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
    if (n >= 0 || errno != EINTR) return n;
  }
}

ssize_t RecvSome(int fd, void* buffer, size_t length) {
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, length, 0);
    if (n >= 0 || errno != EINTR) return n;
  }
}

void CloseSocket(int fd) {
  if (fd != -1) ::close(fd);
}

}  // namespace osadpt
