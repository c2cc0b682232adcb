/*
 * Wraps blocking sockets so that reads give up on a silent peer. The reading helpers wait in
 * Readable before each recv, so wait_ms bounds one stretch of silence, not the whole call. SendAll
 * has no such bound and may block while the peer does not read.
 */
#include "sim_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace ipcsim {
namespace {

bool Readable(int fd, int wait_ms) {
  pollfd p{fd, POLLIN, 0};
  while (true) {
    const int r = ::poll(&p, 1, wait_ms);
    if (r > 0) return true;
    // A signal restarts the poll with the full wait; a timeout or another error ends it.
    if (r == 0 || errno != EINTR) return false;
  }
}

}  // namespace

std::size_t ReadUpTo(int fd, void* buffer, std::size_t length, int wait_ms) {
  auto* p = static_cast<unsigned char*>(buffer);
  std::size_t got = 0;
  while (got < length) {
    if (!Readable(fd, wait_ms)) break;
    const ssize_t n = ::recv(fd, p + got, length - got, 0);
    // Zero means the peer closed. What arrived before is still returned, so callers compare the
    // count with length.
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::size_t PeekUpTo(int fd, void* buffer, std::size_t length, int wait_ms) {
  ssize_t last = -1;
  while (true) {
    if (!Readable(fd, wait_ms)) return last < 0 ? 0 : static_cast<std::size_t>(last);
    const ssize_t n = ::recv(fd, buffer, length, MSG_PEEK);
    if (n <= 0) return last < 0 ? 0 : static_cast<std::size_t>(last);
    // Peeked bytes stay queued and keep the socket readable, so a count that has not grown must
    // end the loop. With length 8, two peeks of 3 bytes return 3.
    if (static_cast<std::size_t>(n) >= length || n == last) return static_cast<std::size_t>(n);
    last = n;
    // More may be on its way: give it a moment.
    ::usleep(2000);
  }
}

bool SendAll(int fd, const void* data, std::size_t length) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (length > 0) {
    // MSG_NOSIGNAL makes a closed peer show up as an error here instead of a SIGPIPE, which by
    // default ends the process.
    const ssize_t n = ::send(fd, p, length, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

void WaitForClose(int fd, int wait_ms, std::vector<uint8_t>* sink) {
  unsigned char buf[4096];
  // Reading on is what uncovers the close behind queued data; each arrival starts the wait again.
  while (Readable(fd, wait_ms)) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    if (sink != nullptr) sink->insert(sink->end(), buf, buf + n);
  }
}

int ListenLoopback(uint16_t port, uint16_t* bound_port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  // getsockname overwrites sa with the port really bound, which matters when port 0 let the system
  // choose.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    ::close(fd);
    return -1;
  }
  if (bound_port != nullptr) *bound_port = ntohs(sa.sin_port);
  return fd;
}

}  // namespace ipcsim
