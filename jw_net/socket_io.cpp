/*
 * Wraps non-blocking socket calls in poll waits, so that no call blocks longer than its caller
 * allows. Connecting, sending and receiving all go through one wait helper, and both public
 * receives share one loop that differs only in how it works out the next wait. The functions keep
 * no state between calls; apart from the connect, which hands over a new socket, they work on a
 * descriptor the caller owns.
 */
#include "socket_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace jwnet {

bool IsDottedIPv4(const char* address) {
  if (address == nullptr) return false;
  int parts = 0;
  const char* p = address;
  while (true) {
    int digits = 0;
    int value = 0;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + (*p - '0');
      // Stopping at the fourth digit also keeps value from overflowing on long input.
      if (++digits > 3) return false;
      ++p;
    }
    if (digits == 0 || value > 255) return false;
    ++parts;
    // The end counts only after a complete part, so "1.2.3" fails with three parts and "1.2.3."
    // fails on an empty fourth.
    if (*p == '\0') return parts == 4;
    if (*p != '.' || parts == 4) return false;
    ++p;
  }
}

namespace {

// Waits for `events` on fd for at most timeout_ms; true when ready.
bool WaitFor(int fd, short events, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  // The end time is fixed once, so a wait interrupted by a signal resumes with the time left
  // instead of starting over.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd pfd{fd, events, 0};
    const int r = ::poll(&pfd, 1, left < 0 ? 0 : static_cast<int>(left));
    // poll also reports errors and hang-ups here, so ready does not mean success; the socket call
    // that follows finds out which it is.
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool SetBlocking(int fd, bool blocking) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  return ::fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

}  // namespace

int TcpConnect(const char* address, uint16_t port, int timeout_ms, Socket* out) {
  if (out == nullptr) return -2;
  out->Close();
  if (port == 0 || !IsDottedIPv4(address)) return -2;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (::inet_pton(AF_INET, address, &sa.sin_addr) != 1) return -2;

  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.open()) return -2;
  // Non-blocking only for the connect, so that the wait below, not the system's own connect
  // time-out, sets the limit.
  if (!SetBlocking(s.get(), false)) return -12;
  if (::connect(s.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    if (errno != EINPROGRESS) return -12;
    if (!WaitFor(s.get(), POLLOUT, timeout_ms)) return -12;
    // A socket turns writable when the connect fails too; SO_ERROR tells the two apart.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return -12;
  }
  if (!SetBlocking(s.get(), true)) return -12;
  *out = std::move(s);
  return 0;
}

bool TcpSendAll(int fd, const void* data, std::size_t length, int timeout_ms) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (length > 0) {
    // The time-out starts afresh for each send, so a long buffer that drains slowly may take
    // longer than timeout_ms in total.
    if (!WaitFor(fd, POLLOUT, timeout_ms)) return false;
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that could end
    // the process.
    const ssize_t n = ::send(fd, p, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

// Receives up to `length` bytes; before each wait, `wait_ms()` says how long
// it may last (negative: the time is up).
template <class WaitMs>
std::size_t RecvSome(int fd, void* buffer, std::size_t length, bool* silent, const WaitMs& wait_ms) {
  auto* p = static_cast<unsigned char*>(buffer);
  std::size_t got = 0;
  if (silent != nullptr) *silent = false;
  while (got < length) {
    const int wait = wait_ms();
    if (wait < 0 || !WaitFor(fd, POLLIN, wait)) {
      if (silent != nullptr) *silent = true;
      break;
    }
    const ssize_t n = ::recv(fd, p + got, length - got, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      break;
    }
    // The peer closed in good order; silent stays false, which lets callers tell this from a
    // time-out.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace

std::size_t TcpRecvSome(int fd, void* buffer, std::size_t length, int wait_ms, bool* silent) {
  return RecvSome(fd, buffer, length, silent, [wait_ms] { return wait_ms < 0 ? 0 : wait_ms; });
}

std::size_t TcpRecvSome(int fd, void* buffer, std::size_t length, const platform::Deadline& deadline,
                        bool* silent) {
  return RecvSome(fd, buffer, length, silent, [&deadline] {
    if (!deadline.Limited()) return kReceiveWaitMs;
    // -1 ends the loop without another poll, whereas a wait of 0 would still pick up bytes that
    // are already there.
    return deadline.Passed() ? -1 : deadline.WaitMs();
  });
}

}  // namespace jwnet
