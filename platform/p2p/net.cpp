#include "net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace p2p::net {

using Clock = std::chrono::steady_clock;

bool ParseHostPort(const std::string& text, std::string* host, uint16_t* port) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size() || colon + 6 < text.size())
    return false;
  int value = 0;
  for (std::size_t i = colon + 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  if (value <= 0 || value > 65535) return false;
  *host = text.substr(0, colon);
  *port = static_cast<uint16_t>(value);
  return true;
}

namespace {

int LeftMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for `events` until the deadline; true when ready (or hung up).
bool WaitUntil(int fd, short events, Clock::time_point deadline) {
  while (true) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, LeftMs(deadline));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool Resolve(const std::string& host, uint16_t port, sockaddr_in* out) {
  *out = sockaddr_in{};
  out->sin_family = AF_INET;
  out->sin_port = htons(port);
  if (::inet_pton(AF_INET, host.c_str(), &out->sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  out->sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return true;
}

}  // namespace

Fd Connect(const std::string& host, uint16_t port, int timeout_ms) {
  sockaddr_in sa;
  if (port == 0 || !Resolve(host, port, &sa)) return Fd();
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.open()) return Fd();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    if (errno != EINPROGRESS || !WaitUntil(fd.get(), POLLOUT, deadline)) return Fd();
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return Fd();
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  const int one = 1;
  ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

Fd Listen(const std::string& host, uint16_t port, uint16_t* bound) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (::inet_pton(AF_INET, host.c_str(), &sa.sin_addr) != 1) return Fd();
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.open()) return Fd();
  const int one = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd.get(), 64) != 0)
    return Fd();
  socklen_t len = sizeof sa;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&sa), &len);
  if (bound != nullptr) *bound = ntohs(sa.sin_port);
  return fd;
}

Fd AcceptWithin(int listen_fd, int wait_ms) {
  if (!WaitReadable(listen_fd, wait_ms)) return Fd();
  Fd fd(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
  if (fd.open()) {
    const int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return fd;
}

bool WaitReadable(int fd, int wait_ms) {
  return WaitUntil(fd, POLLIN, Clock::now() + std::chrono::milliseconds(wait_ms));
}

bool SendAll(int fd, const void* data, std::size_t length, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const auto* p = static_cast<const uint8_t*>(data);
  while (length > 0) {
    if (!WaitUntil(fd, POLLOUT, deadline)) return false;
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

Read ReadExact(int fd, void* buffer, std::size_t length, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  auto* p = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    if (!WaitUntil(fd, POLLIN, deadline)) return Read::kTimeout;
    const ssize_t n = ::recv(fd, p, length, MSG_DONTWAIT);
    if (n == 0) return Read::kClosed;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return Read::kError;
    }
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return Read::kOk;
}

bool SendMessage(int fd, const Header& h, const void* body, std::size_t length, int timeout_ms) {
  const auto bytes = Encode(h, body, length);
  return SendAll(fd, bytes.data(), bytes.size(), timeout_ms);
}

Read ReadMessage(int fd, Message* out, uint32_t max_body, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  uint8_t head[kHeaderSize];
  Read r = ReadExact(fd, head, sizeof head, timeout_ms);
  if (r != Read::kOk) return r;
  out->header = ReadHeader(head);
  if (out->header.length > max_body) return Read::kTooLong;
  out->body.resize(out->header.length);
  if (out->header.length == 0) return Read::kOk;
  r = ReadExact(fd, out->body.data(), out->body.size(), LeftMs(deadline));
  return r;
}

}  // namespace p2p::net
