/*
 * Sends one ICMP echo request at a time over IPv4 and waits for its answer. Open settles the
 * socket and the identifier that goes with it; Echo then sends a request under a new sequence
 * number and reads packets until IsEchoReply accepts one from the pinged address. Without a
 * successful Open, Echo returns false. The descriptor has one owner at a time: a move hands it
 * over and leaves -1 behind.
 */
#include "icmp/echo_socket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "name_lookup/name_lookup.h"

namespace platform::icmp {
namespace {

constexpr unsigned char kEchoRequest = 8;
constexpr unsigned char kEchoReply = 0;
constexpr std::size_t kIcmpHeader = 8;
constexpr std::size_t kMaxPacket = 1500;

// The counter gives raw sockets of one process different identifiers until its 16 bits wrap. With
// process id 1000 the first socket gets 31000 and the second 31001.
std::uint16_t NextRawId() {
  static std::atomic<std::uint16_t> counter{0};
  return static_cast<std::uint16_t>(static_cast<unsigned>(getpid()) * 31u + counter.fetch_add(1));
}

}  // namespace

std::optional<in_addr> ResolveIpv4(const std::string& host, int wake_fd) {
  in_addr a{};
  if (host.empty()) return std::nullopt;
  if (inet_pton(AF_INET, host.c_str(), &a) == 1) return a;
  // Text that looks like an address but is not one is not a host name either.
  if (host.find_first_not_of("0123456789.") == std::string::npos) return std::nullopt;
  // An unknown name, a failed lookup and an abandoned one all end as nullopt, so callers cannot
  // tell them apart.
  const auto found = name_lookup::LookUpIpv4(host, wake_fd);
  if (found.outcome != name_lookup::Outcome::kFound) return std::nullopt;
  return found.address;
}

// Adds the data as big-endian 16-bit words, an odd last byte counting as the high half of a word,
// folds the carries back in and inverts. A request with identifier 1, sequence 1 and no payload
// sums to 0x0802, which gives 0xF7FD.
std::uint16_t InternetChecksum(const unsigned char* data, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
  if (size & 1) sum += static_cast<std::uint32_t>(data[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

std::string BuildEchoRequest(std::uint16_t id, std::uint16_t seq, std::size_t payload_size) {
  std::string p(kIcmpHeader + payload_size, '\0');
  p[0] = static_cast<char>(kEchoRequest);
  p[4] = static_cast<char>(id >> 8);
  p[5] = static_cast<char>(id & 0xFF);
  p[6] = static_cast<char>(seq >> 8);
  p[7] = static_cast<char>(seq & 0xFF);
  // The sum has to be taken while bytes 2 and 3 are still zero, because the checksum field is
  // itself part of the data summed.
  const std::uint16_t sum = InternetChecksum(reinterpret_cast<const unsigned char*>(p.data()), p.size());
  p[2] = static_cast<char>(sum >> 8);
  p[3] = static_cast<char>(sum & 0xFF);
  return p;
}

EchoSocket::~EchoSocket() { Close(); }

// The member initialisers have set fd_ to -1 by now, so the Close inside the assignment has
// nothing to close.
EchoSocket::EchoSocket(EchoSocket&& other) noexcept { *this = std::move(other); }

EchoSocket& EchoSocket::operator=(EchoSocket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    kind_ = other.kind_;
    id_ = other.id_;
    seq_ = other.seq_;
    // Without this the other object's destructor would close the descriptor that now belongs here.
    other.fd_ = -1;
  }
  return *this;
}

void EchoSocket::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool EchoSocket::Open(SocketKind kind) {
  // Reopening drops the earlier socket first, so after a failed Open the object is closed.
  Close();
  if (kind == SocketKind::kAny || kind == SocketKind::kDatagram) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd_ >= 0) {
      kind_ = SocketKind::kDatagram;
      // The kernel puts its own identifier (the socket's port) into requests.
      sockaddr_in local{};
      socklen_t len = sizeof(local);
      // A failed getsockname gives 0, which does not affect matching: IsEchoReply compares
      // identifiers on raw sockets only.
      id_ = getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len) == 0 ? ntohs(local.sin_port) : 0;
      return true;
    }
  }
  if (kind == SocketKind::kAny || kind == SocketKind::kRaw) {
    fd_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd_ >= 0) {
      kind_ = SocketKind::kRaw;
      id_ = NextRawId();
      return true;
    }
  }
  return false;
}

bool IsEchoReply(SocketKind kind, const unsigned char* packet, std::size_t size, std::uint16_t id,
                 std::uint16_t seq) {
  if (packet == nullptr) return false;
  std::size_t off = 0;
  if (kind == SocketKind::kRaw) {
    if (size < 20) return false;
    // The low four bits count the IP header in 32-bit words: 0x45 gives 5 * 4 = 20 bytes, 0x46
    // gives 24. The checks around it keep the unsigned size - off below from wrapping.
    off = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
    if (off < 20 || off > size) return false;
  }
  if (size - off < kIcmpHeader) return false;
  const unsigned char* icmp = packet + off;
  if (icmp[0] != kEchoReply || icmp[1] != 0) return false;
  const std::uint16_t reply_id = static_cast<std::uint16_t>(icmp[4] << 8 | icmp[5]);
  const std::uint16_t sq = static_cast<std::uint16_t>(icmp[6] << 8 | icmp[7]);
  // A datagram socket only ever receives replies to its own identifier.
  if (kind == SocketKind::kRaw && reply_id != id) return false;
  return sq == seq;
}

bool EchoSocket::Echo(in_addr to, int timeout_ms, std::size_t payload_size, int wake_fd) {
  // The 28 bytes are a 20-byte IP header and the 8-byte ICMP header, so the largest payload is
  // 1472.
  if (fd_ < 0 || payload_size > kMaxPacket - 28) return false;
  // A new number for each call keeps a late reply to an earlier, timed-out request from being
  // taken for this one.
  const std::uint16_t seq = ++seq_;
  const std::string request = BuildEchoRequest(id_, seq, payload_size);
  sockaddr_in dst{};
  dst.sin_family = AF_INET;
  dst.sin_addr = to;
  if (sendto(fd_, request.data(), request.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&dst),
             sizeof(dst)) != static_cast<ssize_t>(request.size()))
    return false;

  using Clock = std::chrono::steady_clock;
  // Fixed once before the loop, so unrelated packets cannot prolong the wait. A negative time-out
  // counts as 0.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  unsigned char buf[kMaxPacket];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0) return false;
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int r = poll(p, wake_fd >= 0 ? 2 : 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    // Checked before the reply, so a wake-up wins when both are ready.
    if (wake_fd >= 0 && p[1].revents != 0) return false;
    if (p[0].revents == 0) continue;
    sockaddr_in from{};
    socklen_t from_len = sizeof(from);
    const ssize_t n =
        recvfrom(fd_, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    // Packets from other hosts are skipped and the wait goes on with the time left.
    if (from.sin_addr.s_addr != to.s_addr) continue;
    if (IsEchoReply(kind_, buf, static_cast<std::size_t>(n), id_, seq)) return true;
  }
}

}  // namespace platform::icmp
