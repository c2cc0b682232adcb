/*
 * Holds one TCP descriptor in an atomic and runs connecting, waiting, sending and receiving on it.
 * Connect is Open followed by ConnectOpened; the two steps can also be called apart, which leaves
 * a moment where the socket exists but is not yet connecting. Sends and receives use non-blocking
 * calls and leave the waiting to Wait, so their time limits hold although the connected socket
 * itself is blocking. Shutdown ends traffic but keeps the descriptor, while Close gives it up and
 * resets the atomic to -1.
 */
#include "modules/osadpt/tcp_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace osadpt {
namespace {

bool SetNonBlocking(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  return ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) == 0;
}

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  // Truncates to whole milliseconds: 1.9 ms left gives 1, and 0.9 gives 0, which makes poll check
  // once without blocking. Past deadlines are clamped to 0 because a negative value would make
  // poll wait without limit.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

// A null out just checks the text. On failure *out is left untouched.
bool ParseIpv4(const char* text, in_addr* out) {
  if (text == nullptr) return false;
  in_addr addr{};
  if (::inet_pton(AF_INET, text, &addr) != 1) return false;
  if (out != nullptr) *out = addr;
  return true;
}

std::string Ipv4Text(const in_addr& addr) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &addr, text, sizeof text);
  return text;
}

bool TcpSocket::Connect(const in_addr& addr, std::uint16_t port, int timeout_ms) {
  return Open() && ConnectOpened(addr, port, timeout_ms);
}

bool TcpSocket::Open() {
  // Drops any earlier connection first, since storing the new descriptor over it would leak the
  // old one.
  Close();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Published before connecting, so that Shutdown can reach the socket while ConnectOpened is
  // still waiting.
  fd_.store(fd, std::memory_order_release);
  if (!SetNonBlocking(fd, true)) {
    Close();
    return false;
  }
  return true;
}

// Needs a successful Open first. Failures after the descriptor check close the socket, so another
// try has to begin with Open again.
bool TcpSocket::ConnectOpened(const in_addr& addr, std::uint16_t port, int timeout_ms) {
  const int fd = fd_.load(std::memory_order_acquire);
  if (fd < 0) return false;
  // A socket shut down before its connect polls as hung up: the wait below
  // ends at once.
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr = addr;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    if (errno != EINPROGRESS) {
      Close();
      return false;
    }
    if (WaitWritable(timeout_ms) != WaitResult::kReady) {
      Close();
      return false;
    }
    // A refused connection also ends the wait as ready; the pending socket error separates it from
    // success.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      Close();
      return false;
    }
  }
  if (!SetNonBlocking(fd, false)) {
    Close();
    return false;
  }
  // Requests are single small packets: send each at once.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return true;
}

// Takes ownership of fd and leaves its blocking mode as it is. Close runs first, so fd must not be
// the descriptor already held here.
void TcpSocket::Adopt(int fd) {
  Close();
  fd_.store(fd, std::memory_order_release);
}

WaitResult TcpSocket::Wait(short events, int timeout_ms) const {
  const int fd = fd_.load(std::memory_order_acquire);
  if (fd < 0) return WaitResult::kError;
  // Unused for a negative time-out, where poll gets -1. Otherwise it bounds the total wait across
  // EINTR retries.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, timeout_ms < 0 ? -1 : RemainingMs(deadline));
    if (n > 0) {
      // An error or hang-up also ends the wait: the following call reports it.
      return WaitResult::kReady;
    }
    if (n == 0) return WaitResult::kTimeout;
    if (errno != EINTR) return WaitResult::kError;
  }
}

WaitResult TcpSocket::WaitReadable(int timeout_ms) const { return Wait(POLLIN, timeout_ms); }
WaitResult TcpSocket::WaitWritable(int timeout_ms) const { return Wait(POLLOUT, timeout_ms); }

// wait_ms limits each wait, not the whole transfer: with 100 ms, a peer that drains slowly can
// keep this running far longer. After false, part of the data may already have been sent, with no
// count of how much.
bool TcpSocket::SendAll(const void* data, std::size_t length, int wait_ms) const {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (length > 0) {
    if (WaitWritable(wait_ms) != WaitResult::kReady) return false;
    const ssize_t n = ::send(fd_.load(std::memory_order_acquire), p, length,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      // Nothing was taken, so p and length stay as they are and the loop waits again.
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// Delivers what one recv yields, which may be less than capacity. Capacity must be above 0,
// because a recv of 0 bytes is reported as kClosed.
RecvStatus TcpSocket::ReceiveOnce(void* buffer, std::size_t capacity, int wait_ms,
                                  std::size_t* received) const {
  *received = 0;
  // Data already waiting is taken at once; otherwise wait, then take it.
  bool waited = false;
  for (;;) {
    const ssize_t n = ::recv(fd_.load(std::memory_order_acquire), buffer, capacity, MSG_DONTWAIT);
    if (n > 0) {
      *received = static_cast<std::size_t>(n);
      return RecvStatus::kData;
    }
    if (n == 0) return RecvStatus::kClosed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return RecvStatus::kError;
    // Readable but nothing to take after a wait (a spurious wake-up) counts
    // as no data.
    if (waited) return RecvStatus::kTimeout;
    switch (WaitReadable(wait_ms)) {
      case WaitResult::kTimeout:
        return RecvStatus::kTimeout;
      case WaitResult::kError:
        return RecvStatus::kError;
      case WaitResult::kReady:
        waited = true;
        break;
    }
  }
}

// With idle 30, interval 5 and 3 probes, a silent peer is given up after about 30 + 3 * 5 = 45
// seconds. The chain stops at the first option that fails, and those set before it stay set.
bool TcpSocket::SetKeepAlive(int idle_seconds, int interval_seconds, int probes) const {
  const int fd = fd_.load(std::memory_order_acquire);
  if (fd < 0 || idle_seconds < 1 || interval_seconds < 1 || probes < 1) return false;
  const int on = 1;
  return ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle_seconds, sizeof idle_seconds) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval_seconds, sizeof interval_seconds) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0;
}

// Leaves fd_ in place, so a thread blocked in Wait wakes with a hang-up while the descriptor
// number stays reserved until Close.
void TcpSocket::Shutdown() const {
  const int fd = fd_.load(std::memory_order_acquire);
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void TcpSocket::Close() {
  // The exchange hands the descriptor to a single caller: a second or overlapping Close sees -1
  // and does nothing, so the same number is not closed twice.
  const int fd = fd_.exchange(-1, std::memory_order_acq_rel);
  if (fd >= 0) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }
}

}  // namespace osadpt
