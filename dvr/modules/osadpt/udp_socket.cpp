/*
 * Pairs an IPv4 datagram socket with an eventfd, so that one poll waits for data and for a wake-up
 * at the same time. Open makes both descriptors, and Bind, SendTo and ReceiveFrom then work on the
 * datagram socket. Wake, called from another thread, makes the eventfd readable, which turns a
 * receive in progress into kClosed. Both descriptors are held in atomics with -1 for none; Close
 * takes them out and closes them, so a thread inside ReceiveFrom has to be joined first.
 */
#include "modules/osadpt/udp_socket.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace osadpt {

bool UdpSocket::Open() {
  Close();
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Non-blocking, so the write in Wake can never stall the thread that calls it.
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    ::close(fd);
    return false;
  }
  // Stored only once both descriptors exist, so a failed Open leaves the object closed.
  wake_fd_.store(wake, std::memory_order_release);
  fd_.store(fd, std::memory_order_release);
  return true;
}

bool UdpSocket::Bind(const in_addr& addr, std::uint16_t port, bool share) {
  const int fd = fd_.load(std::memory_order_acquire);
  if (fd < 0) return false;
  if (share) {
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr = addr;
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

bool UdpSocket::EnableBroadcast() {
  const int one = 1;
  return ::setsockopt(fd_.load(std::memory_order_acquire), SOL_SOCKET, SO_BROADCAST, &one,
                      sizeof one) == 0;
}

void UdpSocket::SetBufferSizes(int send_bytes, int receive_bytes) {
  const int fd = fd_.load(std::memory_order_acquire);
  if (send_bytes > 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_bytes, sizeof send_bytes);
  if (receive_bytes > 0)
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_bytes, sizeof receive_bytes);
}

long UdpSocket::SendTo(const void* data, std::size_t length, const in_addr& addr,
                       std::uint16_t port) const {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr = addr;
  // A signal that interrupts the send is no failure; the datagram is simply sent again.
  for (;;) {
    const ssize_t n = ::sendto(fd_.load(std::memory_order_acquire), data, length, MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

RecvStatus UdpSocket::ReceiveFrom(void* buffer, std::size_t capacity, int wait_ms,
                                  std::size_t* received, sockaddr_in* from) const {
  *received = 0;
  const int fd = fd_.load(std::memory_order_acquire);
  const int wake = wake_fd_.load(std::memory_order_acquire);
  if (fd < 0 || wake < 0) return RecvStatus::kError;
  // Fixed once before the loop, so that retries do not stretch the wait: with wait_ms 500 and a
  // signal after 200 ms, the next poll gets at most 300.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    int timeout = -1;
    if (wait_ms >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // A deadline already passed becomes 0, because poll takes a negative time-out as no limit.
      timeout = left.count() < 0 ? 0 : static_cast<int>(left.count());
    }
    const int n = ::poll(p, 2, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      return RecvStatus::kError;
    }
    if (n == 0) return RecvStatus::kTimeout;
    // Checked before the data, so a wake-up wins over a waiting datagram. The eventfd is not read
    // here and stays readable, which is what ends later receives too.
    if (p[1].revents != 0) return RecvStatus::kClosed;
    socklen_t len = sizeof(sockaddr_in);
    sockaddr_in sender{};
    // MSG_DONTWAIT keeps a datagram that vanished after poll from blocking past the deadline;
    // EAGAIN then goes back to the timed wait.
    const ssize_t r = ::recvfrom(fd, buffer, capacity, MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&sender), &len);
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return RecvStatus::kError;
    }
    // MSG_TRUNC gives the datagram's real length: a longer one is not
    // mistaken for one of exactly the buffer's size.
    *received = static_cast<std::size_t>(r);
    if (from != nullptr) *from = sender;
    return RecvStatus::kData;
  }
}

void UdpSocket::Wake() const {
  const int wake = wake_fd_.load(std::memory_order_acquire);
  if (wake >= 0) {
    // An eventfd takes writes of eight bytes, which are added to its counter.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
  }
}

void UdpSocket::Close() {
  // The exchange leaves -1 behind, so a second Close, such as the destructor's, closes nothing
  // twice.
  const int fd = fd_.exchange(-1, std::memory_order_acq_rel);
  if (fd >= 0) ::close(fd);
  const int wake = wake_fd_.exchange(-1, std::memory_order_acq_rel);
  if (wake >= 0) ::close(wake);
}

}  // namespace osadpt
