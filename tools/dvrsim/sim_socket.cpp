/*
 * Wraps TCP sockets for the device side, polling ahead of reads and accepts so that those waits
 * are bounded. Accept hands out a plain descriptor that the caller owns, and a SimPeer built on it
 * takes it over and closes it when destroyed. Shutdown wakes blocked calls but keeps the
 * descriptor number taken, so close it only once no other thread uses it.
 */
#include "sim_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dvrsim {
namespace {

// Gives 0 on timeout and -1 on failure. A signal restarts the poll with the full wait, so the
// total can exceed `wait`.
int PollOne(int fd, short events, std::chrono::milliseconds wait) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, static_cast<int>(wait.count()));
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

}  // namespace

SimListener::~SimListener() { Close(); }

bool SimListener::Listen(const std::string& address, std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  // Lets a restarted listener bind a port whose old connections still linger in TIME_WAIT.
  const int one = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
      ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd_, 64) != 0) {
    Close();
    return false;
  }
  // Reads the bound address back, since with port 0 the system has chosen the number.
  socklen_t len = sizeof sa;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
  return true;
}

int SimListener::Accept(std::chrono::milliseconds wait) {
  if (fd_ < 0 || PollOne(fd_, POLLIN, wait) <= 0) return -1;
  const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) {
    // Without this, small writes could be held back and merged, which would blur deliberately
    // split sends.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return fd;
}

void SimListener::Shutdown() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void SimListener::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

SimPeer::~SimPeer() { ::close(fd_); }

long SimPeer::ReadSome(std::uint8_t* buffer, std::size_t n, std::chrono::milliseconds wait) {
  const int ready = PollOne(fd_, POLLIN, wait);
  // Mind the reversed meaning: errors are reported as 0, like a close, and -1 is only a timeout.
  if (ready < 0) return 0;
  if (ready == 0) return -1;
  for (;;) {
    const ssize_t r = ::recv(fd_, buffer, n, 0);
    if (r >= 0) return static_cast<long>(r);
    if (errno != EINTR) return 0;
  }
}

bool SimPeer::WriteAll(const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished peer into
    // a false result instead of a SIGPIPE that would end the process.
    const ssize_t w = ::send(fd_, data, n, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool SimPeer::WaitForClose(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    const int n = PollOne(fd_, POLLIN, left);
    if (n < 0) return true;
    if (n == 0) return false;
    std::uint8_t drop[512];
    // Does not block even if the reported data is gone, so the deadline holds. EAGAIN and EINTR
    // just lead to another turn.
    const ssize_t r = ::recv(fd_, drop, sizeof drop, MSG_DONTWAIT);
    if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
}

void SimPeer::Shutdown() { ::shutdown(fd_, SHUT_RDWR); }

}  // namespace dvrsim
